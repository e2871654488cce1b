// A height field made by quelltar, seen from the south-west above the
// terrain, lit by a low afternoon sun. North is at the far edge, east to
// the right.
//
// To render it: make terrain.tga with quelltar in the folder you render in,
// then
//
//   povray +Iterrain.pov +Oterrain.png +W640 +H480 +A0.3 -D
//
// quelltar writes each elevation level v as the 16-bit height v x 255 in the
// red (high) and green (low) bytes, which POV-Ray reads as a height from 0
// to 1; no-data cells are white, the highest height of all. The scene puts
// the height field on a square of width 1 (x west to east, z south to
// north), or on a rectangle for a wider one, and scales the heights by
// Exaggeration. For a stitched pair, twice as wide as it is high, add
// Declare=Aspect=2 to the command.

#version 3.7;

global_settings { assumed_gamma 1.0 }

// Width of the height field over its height: 1 for one square DEM, 2 for
// two square DEMs stitched side by side (povray Declare=Aspect=2).
#ifndef (Aspect)
  #declare Aspect = 1;
#end
// South-north depth of the terrain, whose west-east width is 1.
#declare Depth = 1 / Aspect;
// Vertical exaggeration, relative to the width of one square DEM.
#ifndef (Exaggeration)
  #declare Exaggeration = 0.18;
#end
// Height of the water surface, as a fraction of the elevation range.
#ifndef (WaterLevel)
  #declare WaterLevel = 0.012;
#end

camera {
  location <0.5 - 0.38 * Depth * Depth, 0.78 * sqrt(Depth), -0.78 * sqrt(Depth) - 0.2 * (1 - Depth)>
  look_at <0.52, 0.02, 0.46 * Depth>
  angle 44 + 20 * (1 - Depth)
}

light_source { <-30, 22, -14> color rgb <1.0, 0.96, 0.88> * 1.2 }
light_source { <20, 40, 30> color rgb <0.55, 0.65, 0.85> * 0.25 shadowless }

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

fog { distance 12 color rgb <0.78, 0.84, 0.92> }

// Colours from the valley floor to the summits, by height in the field.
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
}

// The height field on a block of earth, so that its edges show as walls
// instead of an open sheet that the camera would see under.
intersection {
  height_field {
    tga "terrain.tga"
    smooth
    texture {
      pigment { By_Height }
      finish { ambient 0 diffuse 0.85 }
    }
  }
  box {
    <0.0001, -0.05, 0.0001>, <0.9999, 1.01, 0.9999>
    texture {
      pigment { color rgb <0.30, 0.24, 0.18> }
      finish { ambient 0.05 diffuse 0.7 }
    }
  }
  scale <1, Exaggeration * Depth, Depth>
}

// The water: a thin slab over the whole square, showing where the terrain
// dips below WaterLevel.
box {
  <0.001, -0.04 * Exaggeration * Depth, 0.001>, <0.999, WaterLevel * Exaggeration * Depth, 0.999 * Depth>
  texture {
    pigment { color rgb <0.10, 0.24, 0.36> }
    finish { ambient 0 diffuse 0.5 reflection 0.2 specular 0.6 roughness 0.01 }
  }
}
