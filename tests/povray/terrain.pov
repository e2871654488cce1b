// A height field seen from straight above, its grey level the height itself.
// The image "terrain.tga" is read from the working folder, or "terrain.png"
// where Png is declared 1. Columns and Rows (declared on the command line)
// are its width and height in pixels.
//
// POV-Ray lays the height field over x and z from 0 to 1, its bottom image
// row at z = 0, and forms each pixel's height as red x 256 + green (a 16-bit
// greyscale PNG's sample), scaled so that 65535 is y = 1. The camera's right vector is +x and its up vector
// +z, so west is on the left and north at the top of the picture; the view
// reaches half a pixel spacing beyond the outer pixels on every side, which
// puts the centre of the middle pixel of each 3 x 3 block of a render three
// times the image's size on one elevation.
#version 3.7;
global_settings { assumed_gamma 1.0 }

#ifndef (Png)
  #declare Png = 0;
#end
#declare MarginX = 0.5 / (Columns - 1);
#declare MarginZ = 0.5 / (Rows - 1);

camera {
  orthographic
  location <0.5, 2, 0.5>
  direction <0, -1, 0>
  right <1 + 2 * MarginX, 0, 0>
  up <0, 0, 1 + 2 * MarginZ>
}

background { rgb 0 }

height_field {
  #if (Png)
    png "terrain.png" gamma 1.0
  #else
    tga "terrain.tga" gamma 1.0
  #end
  texture {
    // Emission only, graded by height: the colour is y, untouched by light.
    pigment { gradient y color_map { [0 rgb 0] [1 rgb 1] } }
    finish { ambient 0 emission 1 diffuse 0 specular 0 }
  }
}
