/*
 * Checks compositing_wanted, which decides from the GL renderer name and an optional setting
 * whether the view composites. Software renderers and an empty name (no GL at all) turn it off,
 * named hardware renderers turn it on, "on" and "off" override the renderer either way, and "auto"
 * or no setting leaves the choice to the renderer.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "platform/platform.h"

using vellora::platform::compositing_wanted;

TEST(Compositing, OffForSoftwareGlOnForAGpuAndTheSettingDecides) {
  struct Case {
    const char* renderer;
    const char* setting;
    bool want;
  };
  // The setting is a C string that may be null, so the failure text prints "unset" in its place
  // instead of streaming a null pointer.
  for (const Case& c : std::initializer_list<Case>{
           {"llvmpipe (LLVM 15.0.6, 256 bits)", nullptr, false},
           {"softpipe", nullptr, false},
           {"Software Rasterizer", nullptr, false},
           {"SwiftShader Device (Subzero)", nullptr, false},
           {"", nullptr, false},  // no GL at all
           {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", nullptr, true},
           {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", nullptr, true},
           {"llvmpipe (LLVM 15.0.6, 256 bits)", "on", true},
           {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", "off", false},
           {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", "auto", true},
       })
    EXPECT_EQ(compositing_wanted(c.renderer, c.setting), c.want)
        << c.renderer << " / " << (c.setting ? c.setting : "unset");
}
