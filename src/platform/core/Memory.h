#pragma once

namespace platform {

// Gives every large block the program frees back to the system at once. A program that shows
// long texts one after another (a description of megabytes, then a short one, then the long one
// again) would otherwise keep the freed room of each in its heap, split among smaller blocks, and
// grow with every visit. Call it before anything is allocated in earnest.
void giveLargeBlocksBack();

} // namespace platform
