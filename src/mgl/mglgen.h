#pragma once
// Mesh generators: solids emitted straight into the renderer as one batch of
// quads each, with a normal and a texture coordinate before every vertex.
// They keep no state and leave matrices, colour, enable bits and texture
// alone; the caller places the solid with the modelview matrix.

#include <cstdint>

void mglgen_cube(float size);
void mglgen_sphere(float radius, int16_t usub, int16_t vsub);
void mglgen_sphere_part(float radius, int16_t usub, int16_t vsub, float urange, float vrange);
void mglgen_torus(float ring_radius, float tube_radius, int16_t usub, int16_t vsub);
void mglgen_torus_part(float ring_radius, float tube_radius, int16_t usub, int16_t vsub, float urange, float vstart,
                       float vend);
