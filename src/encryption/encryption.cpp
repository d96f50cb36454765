/*
 * Stores the mode and hands the parent to QObject for ownership.
 */
#include "encryption/encryption.h"

Crypto::Crypto(int mode, QObject* parent)
    : QObject(parent), mode(mode)
{
}

Crypto::~Crypto() = default;
