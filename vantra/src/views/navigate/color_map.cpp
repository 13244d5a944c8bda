// MapExtColorToV3Color: the older format keeps a view's background as one of 16 colours.
//
// The extended scale is 256 colours: 0-15 are the 16 colours themselves (black, white, red,
// green, blue, magenta, yellow, cyan, dark red, dark green, dark blue, dark magenta, dark yellow,
// dark cyan, gray, light gray) and map to themselves; 16-231 are a 6 x 6 x 6 cube of red, green
// and blue (each step 0, 95, 135, 175, 215, 255; index 16 + 36 r + 6 g + b); 232-255 a gray ramp
// (8 + 10 k). Those map to the nearest of the 16 colours (smallest squared distance in RGB; a
// tie goes to the lower number). Values above 255 are no colour of the scale and map to white
// (1), the default background.
#include <array>
#include <cstdint>

#include "runtime/call_boundary.h"
#include "vantra/vcollection.h"

namespace {

struct Rgb {
    int r, g, b;
};

constexpr std::array<Rgb, 16> kBase = {{{0, 0, 0},
                                        {255, 255, 255},
                                        {255, 0, 0},
                                        {0, 255, 0},
                                        {0, 0, 255},
                                        {255, 0, 255},
                                        {255, 255, 0},
                                        {0, 255, 255},
                                        {128, 0, 0},
                                        {0, 128, 0},
                                        {0, 0, 128},
                                        {128, 0, 128},
                                        {128, 128, 0},
                                        {0, 128, 128},
                                        {128, 128, 128},
                                        {192, 192, 192}}};

constexpr int kCubeSteps[6] = {0, 95, 135, 175, 215, 255};
constexpr uint16_t kWhite = 1;

Rgb extendedRgb(uint16_t color) {
    if (color >= 232) {
        const int gray = 8 + 10 * (color - 232);
        return {gray, gray, gray};
    }
    const int cube = color - 16;
    return {kCubeSteps[cube / 36], kCubeSteps[(cube / 6) % 6], kCubeSteps[cube % 6]};
}

}  // namespace

extern "C" uint16_t MapExtColorToV3Color(uint16_t color) {
    return vantra::valueBoundary([&]() -> uint16_t {
        if (color < kBase.size()) return color;
        if (color > 255) return kWhite;
        const Rgb want = extendedRgb(color);
        uint16_t best = 0;
        long bestDistance = -1;
        for (uint16_t i = 0; i < kBase.size(); ++i) {
            const long dr = want.r - kBase[i].r, dg = want.g - kBase[i].g, db = want.b - kBase[i].b;
            const long distance = dr * dr + dg * dg + db * db;
            if (bestDistance < 0 || distance < bestDistance) {
                bestDistance = distance;
                best = i;
            }
        }
        return best;
    });
}
