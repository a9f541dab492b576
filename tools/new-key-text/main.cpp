// Prints a new key text (102 base64url characters) drawn from the operating
// system's random source, for the ZEMB_*_KEY_TEXT build settings, e.g.
//   cmake -B build -DZEMB_DEFAULT_KEY_TEXT=$(build/tools/new-key-text/new-key-text)

#include <iostream>

#include "tools/security/CryptParameters.h"
#include "tools/security/KeyUtility.h"

int main() {
    KeyUtility keys;
    std::cout << keys.keyToString(*keys.newKey(CryptParameters::defaultKeySize, std::string())) << '\n';
    return 0;
}
