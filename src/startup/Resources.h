#pragma once

// Makes the program's compiled-in pictures (logo, icons, tool bar images) available. The
// resources live in a static library, whose initialiser the linker would otherwise drop; every
// window that shows them calls this first. Calling it again does nothing.
void LoadProgramResources();
