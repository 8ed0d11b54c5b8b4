// Money amounts and weights in Thai words, the way amounts are written out on Thai
// receipts: BAHT (baht and satang) and TON (tons and kilograms). The place rules are the
// ones printed tickets have always followed, including their quirks ("หนึ่งร้อยหนึ่ง" rather
// than "หนึ่งร้อยเอ็ด"), because customers compare new tickets with old ones. Results are
// code-page-874 bytes. Cheap: a few dozen appends.
#pragma once

#include <string>

namespace kelvo::tickets {

// The amount rounded to satang, in words; an empty text for 0. Negative amounts are
// written as the word for minus followed by the amount; amounts of a thousand million
// and more as a number of millions followed by the rest.
std::string bahtText(double amount);
// The weight in tons (the three decimals are kilograms) in words; 0 gives the ton word
// alone. Negative and very large weights as for bahtText.
std::string tonText(double tons);

}  // namespace kelvo::tickets
