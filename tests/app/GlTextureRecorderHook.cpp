// The graphics tests' recorder of the engine's texture calls, linked into this binary as well: the
// resource manager's texture cases see which levels each load defines.
#include "../graphics/GlTextureRecorder.cpp"
