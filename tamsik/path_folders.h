// Creating the folders of a path, level by level.
#pragma once

// Creates every missing folder of the path up to and including its last '/', from the
// left. Fails when the path has no '/' or when a level cannot be created (the levels
// after it are still tried).
bool CreatePathFolders(const char* gbkPath);
