#pragma once
// libcrypto without any OpenSSL configuration file: neither OPENSSL_CONF nor the folder built into the
// library is read, so no file on the player's machine can load a module into the program.

namespace kelvarn::crypto_init {

// Initialises libcrypto once per process with configuration loading off; later calls return at once.
// Every user of libcrypto calls it before its first use (and the entry before anything else, since
// libcurl on Linux initialises the same library and would otherwise read the configuration).
// Throws RuntimeError when libcrypto cannot be initialised.
void ensure();

} // namespace kelvarn::crypto_init
