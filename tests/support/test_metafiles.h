// Small Windows metafiles for tests, written byte by byte from the public format notes
// (the Windows Metafile and Enhanced Metafile format specifications): one filled black
// rectangle each, so that a test can look for it on a rendered page.
#pragma once

#include <string>

namespace kelvo::test {

// A placeable classic metafile (WMF): a black rectangle filling its bounding box, which
// lies `left` to `right` and `top` to `bottom` in twips (1440 to the inch).
std::string blackBoxWmf(int left, int top, int right, int bottom);

// An enhanced metafile (EMF) whose frame is `left`..`right`, `top`..`bottom` in hundredths
// of a millimetre, filled with a black rectangle.
std::string blackBoxEmf(int left, int top, int right, int bottom);

}  // namespace kelvo::test
