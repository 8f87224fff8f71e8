// The resource container of libcryptor: members packed read back equal under
// their password and not at all under another; damaged bytes never open into
// members that were not packed.

#include "cryptor/Container.h"
#include "fuzz/FuzzSupport.h"

#include <sodium.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static const bool ready = sodium_init() >= 0;
    FUZZ_CHECK(ready);
    fuzz::CInput in(data, size);
    const uint8_t mode = in.Byte();
    const std::string password = in.Until('\n').substr(0, 32);
    if (mode & 1) {
        // Bytes as they come, as a container someone changed or made up.
        const std::string bytes = in.Rest();
        const auto members = cryptor::Unpack(bytes, password);
        if (members) {
            // Only a container made with this password opens: packing it again opens too.
            const auto repacked = cryptor::Pack(*members, password, {crypto_pwhash_OPSLIMIT_MIN, 8});
            FUZZ_CHECK(repacked && cryptor::Unpack(*repacked, password) == members);
        }
        return 0;
    }
    cryptor::Members members;
    for (int n = in.Byte() % 4; n > 0 && !in.Empty(); --n)
        members[in.Piece(24)] = in.Piece(200);
    const cryptor::KdfCost cheap{crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN / 1024};
    const auto packed = cryptor::Pack(members, password, cheap);
    FUZZ_CHECK(packed);
    FUZZ_CHECK(cryptor::Unpack(*packed, password) == members);
    FUZZ_CHECK(!cryptor::Unpack(*packed, password + "x"));
    // Any one byte changed is caught.
    std::string changed = *packed;
    const std::size_t at = (static_cast<std::size_t>(mode) * 7919u) % changed.size();
    changed[at] = static_cast<char>(changed[at] ^ (1 << (mode % 8)));
    FUZZ_CHECK(!cryptor::Unpack(changed, password));
    return 0;
}
