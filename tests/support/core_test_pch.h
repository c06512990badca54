// Headers every toolkit-free suite includes, precompiled once for all of
// them: GoogleTest and the standard library pieces in common use.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>
