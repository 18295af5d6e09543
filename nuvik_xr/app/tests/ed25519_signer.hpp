#pragma once
// An Ed25519 key of the test's own, standing in for the maker's update signing key.
#include <QByteArray>

#include <cstddef>

#include <openssl/evp.h>

namespace nvx::testing {

struct Signer {
    EVP_PKEY* key = nullptr;
    Signer() {
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(context);
        EVP_PKEY_keygen(context, &key);
        EVP_PKEY_CTX_free(context);
    }
    ~Signer() { EVP_PKEY_free(key); }
    Signer(const Signer&) = delete;
    Signer& operator=(const Signer&) = delete;
    QByteArray publicKey() const {
        QByteArray raw(32, 0);
        std::size_t length = 32;
        EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(raw.data()), &length);
        return raw;
    }
    // Base64, as the feed carries it.
    QByteArray sign(const QByteArray& data) const {
        QByteArray signature(64, 0);
        std::size_t length = 64;
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key);
        EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(data.constData()),
                       static_cast<std::size_t>(data.size()));
        EVP_MD_CTX_free(context);
        return signature.toBase64();
    }
};

}  // namespace nvx::testing
