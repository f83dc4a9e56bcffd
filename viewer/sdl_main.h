// The viewer's run, entered through SDL 1.2's SDL_main convention.
#pragma once

/// Shows the signed distance image of "test.bmp" until a key press or a quit request;
/// returns 1 on every path.
int SDL_main(int argc, char *argv[]);
