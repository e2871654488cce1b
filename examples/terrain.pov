// Any terrain that quelltar has converted, through the POV-Ray include it
// wrote beside the image (quelltar --inc), seen from the south-west above
// the terrain, lit by a low afternoon sun. North is at the far edge, east
// to the right. The include places the terrain in metres and gives its
// size, so the scene frames a tile, a stitched pair or a mosaic alike.
//
// To render it: convert with full heights and the include, then name the
// include as POV-Ray's include header, in the folder where the image can be
// found under the name given to quelltar:
//
//   quelltar --full --inc terrain.inc in.dem terrain.tga
//   povray +Iterrain.pov +HIterrain.inc +Oterrain.png +W640 +H480 +A0.3 -D
//
// Declare=Exaggeration=3 stretches the elevations threefold.

#version 3.7;

global_settings { assumed_gamma 1.0 }

#ifndef (Quelltar_Terrain)
  #error "No terrain: name quelltar's include on the command line, as in +HIterrain.inc"
#end

// Vertical exaggeration: 1 shows the terrain in its true proportions.
#ifndef (Exaggeration)
  #declare Exaggeration = 1;
#end

// The terrain's box as it is drawn, elevations stretched.
#declare Low = <0, Quelltar_Min_Elevation * Exaggeration, 0>;
#declare Extent = Quelltar_Size * <1, Exaggeration, 1>;
#declare Middle = Low + Extent / 2;
// Half the box's diagonal: the ball of that radius around the middle holds
// the whole terrain, and the camera stands back far enough to see all of
// it with a margin.
#declare Reach = vlength(Extent) / 2;
#declare View_Angle = 40;
#declare Narrower_Half_Angle = atan(tan(radians(View_Angle / 2)) * min(1, image_height / image_width));
#declare Distance = 1.1 * Reach / sin(Narrower_Half_Angle);

camera {
  location Middle + Distance * vnormalize(<-1.0, 1.4, -2.4>)
  look_at Middle
  right x * image_width / image_height
  angle View_Angle
}

light_source { Middle + 100 * Reach * <-1.6, 1.0, -0.5> color rgb <1.0, 0.96, 0.88> * 1.2 }
light_source { Middle + 100 * Reach * <1.0, 2.0, 1.5> color rgb <0.55, 0.65, 0.85> * 0.25 shadowless }

sky_sphere {
  pigment {
    gradient y
    color_map {
      [0.00 color rgb <0.80, 0.86, 0.93>]
      [0.25 color rgb <0.45, 0.62, 0.86>]
      [1.00 color rgb <0.20, 0.36, 0.70>]
    }
  }
}

fog { distance 8 * Distance color rgb <0.78, 0.84, 0.92> }

// Colours from the lowest elevation to the highest.
#declare By_Height = pigment {
  gradient y
  color_map {
    [0.00 color rgb <0.24, 0.33, 0.12>]
    [0.30 color rgb <0.16, 0.30, 0.10>]
    [0.50 color rgb <0.36, 0.34, 0.24>]
    [0.64 color rgb <0.44, 0.41, 0.38>]
    [0.80 color rgb <0.52, 0.50, 0.48>]
    [0.86 color rgb <0.92, 0.92, 0.95>]
    [1.00 color rgb <1.00, 1.00, 1.00>]
  }
  scale Extent.y * 1.0001
  translate Low
}

object {
  Quelltar_Terrain
  scale <1, Exaggeration, 1>
  texture {
    pigment { By_Height }
    finish { ambient 0 diffuse 0.85 }
  }
}

// A slab of earth under the terrain, seen through the holes where it has
// no elevation.
box {
  <0, Low.y - Extent.y * 0.03 - 1, 0>, <Extent.x, Low.y - Extent.y * 0.01, Extent.z>
  texture {
    pigment { color rgb <0.22, 0.17, 0.12> }
    finish { ambient 0.05 diffuse 0.7 }
  }
}
