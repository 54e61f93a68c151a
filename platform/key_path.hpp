// Marks a function that a typed key runs through, from the read that takes it
// to the write that echoes it.
//
// While a caller reads the screen, other programs take the processor's caches
// and address translations; the first key after that pays for every page of
// code it touches. GCC puts the functions marked hot side by side (the
// linker's .text.hot), so a key touches a few pages of the door's code
// instead of one or two for each function.
#pragma once

#if defined(__GNUC__)
#define QLB_KEY_PATH __attribute__((hot))
#else
#define QLB_KEY_PATH
#endif
