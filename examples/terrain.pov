// Any terrain that quelltar has converted, through the POV-Ray include it
// wrote beside the image (quelltar --inc), seen from the south-west above
// the terrain, lit by a low afternoon sun. North is at the far edge, east
// to the right. The include places the terrain in metres and gives the box
// of its cells that hold an elevation, which the camera frames, so a tile,
// a stitched pair or a mosaic look alike.
//
// To render it: convert with full heights and the include, then name the
// include as POV-Ray's include header, in the folder where the image can be
// found under the name given to quelltar:
//
//   quelltar --full --inc terrain.inc in.dem terrain.tga
//   povray +Iterrain.pov +HIterrain.inc +Oterrain.png +W640 +H480 +A0.3 -D
//
// The land is coloured by its elevation in metres, green lowlands to snow
// above 3500 m; with a colour picture (quelltar --colour) that picture is
// draped instead. Where the land reaches the sea level there is sea.
// Declare=Exaggeration=3 stretches the elevations threefold;
// Declare=Sea_Level=-2 puts the sea 2 m below the vertical datum.

#version 3.7;

global_settings { assumed_gamma 1.0 }

#ifndef (Quelltar_Terrain)
  #error "No terrain: name quelltar's include on the command line, as in +HIterrain.inc"
#end

// Vertical exaggeration: 1 shows the terrain in its true proportions.
#ifndef (Exaggeration)
  #declare Exaggeration = 1;
#end
// Elevation of the sea in metres.
#ifndef (Sea_Level)
  #declare Sea_Level = 0;
#end

// The box of the data as it is drawn, elevations stretched.
#declare Stretch = <1, Exaggeration, 1>;
#declare Low = Quelltar_Data_Min * Stretch;
#declare High = Quelltar_Data_Max * Stretch;
#declare Middle = (Low + High) / 2;

// The camera looks along Ahead at the middle of the box and stands back
// just so far that every corner of the box lies within Fill of the
// picture's half width and half height: the box then fills most of one.
#declare Ahead = vnormalize(<1.0, -1.4, 2.4>);
#declare Right_Hand = vnormalize(vcross(y, Ahead));
#declare Up_Hand = vcross(Ahead, Right_Hand);
#declare View_Angle = 40;
#declare Tan_Across = tan(radians(View_Angle / 2));
#declare Tan_Up = Tan_Across * image_height / image_width;
#declare Fill = 0.92;
#declare Distance = 0;
#for (Corner, 0, 7)
  #declare Point = <select(mod(Corner, 2) - 0.5, Low.x, High.x),
                    select(mod(div(Corner, 2), 2) - 0.5, Low.y, High.y),
                    select(div(Corner, 4) - 0.5, Low.z, High.z)> - Middle;
  #declare Depth = vdot(Point, Ahead);
  #declare Distance = max(Distance,
                          Depth + abs(vdot(Point, Right_Hand)) / (Fill * Tan_Across),
                          Depth + abs(vdot(Point, Up_Hand)) / (Fill * Tan_Up));
#end
#declare Reach = vlength(High - Low) / 2 + 1;

camera {
  location Middle - Distance * Ahead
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

fog { distance 8 * (Distance + Reach) color rgb <0.78, 0.84, 0.92> }

// Colours by elevation in metres, the same on every terrain: the map
// reaches below the lowest elevation and above the highest, so that no
// cell takes the colour of the other end.
#declare Bottom = min(0, Quelltar_Min_Elevation) - 1;
#declare Span = max(3500, Quelltar_Max_Elevation) + 1 - Bottom;
#macro At(Metres) (Metres - Bottom) / Span #end
#declare By_Elevation = pigment {
  gradient y
  color_map {
    [0             color srgb <0.33, 0.50, 0.24>]
    [At(0)         color srgb <0.33, 0.50, 0.24>]
    [At(500)       color srgb <0.55, 0.62, 0.33>]
    [At(1500)      color srgb <0.55, 0.45, 0.33>]
    [At(2500)      color srgb <0.55, 0.55, 0.55>]
    [At(3500)      color srgb <0.95, 0.95, 0.95>]
    [1             color srgb <0.95, 0.95, 0.95>]
  }
  scale Span
  translate Bottom * y
}

object {
  Quelltar_Terrain
  texture {
    #ifdef (Quelltar_Colour)
      pigment { Quelltar_Colour }
    #else
      pigment { By_Elevation }
    #end
    finish { ambient 0 diffuse 0.85 }
  }
  scale Stretch
}

// The sea where the land reaches its level, a quarter metre above it so
// that land at that very level shows as water, within the data's box.
#if (Quelltar_Min_Elevation <= Sea_Level)
  box {
    <Low.x, Low.y - 1, Low.z>, <High.x, (Sea_Level + 0.25) * Exaggeration, High.z>
    texture {
      pigment { color srgb <0.12, 0.30, 0.52> }
      finish { ambient 0 diffuse 0.6 specular 0.4 roughness 0.01 reflection 0.12 }
    }
  }
#end

// A slab of earth under the terrain, seen through the holes where it has
// no elevation.
box {
  <Low.x, Low.y - (High.y - Low.y) * 0.03 - 2, Low.z>,
  <High.x, Low.y - (High.y - Low.y) * 0.01 - 1, High.z>
  texture {
    pigment { color rgb <0.22, 0.17, 0.12> }
    finish { ambient 0.05 diffuse 0.7 }
  }
}
