// libFuzzer target: any bytes as an input script; a ScriptError is fine, a crash is not.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/input_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    zt::ParseInputScript(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz");
  } catch (const zt::ScriptError&) {
  }
  return 0;
}
