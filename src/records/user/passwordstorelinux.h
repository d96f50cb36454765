#ifndef PASSWORDSTORELINUX_H
#define PASSWORDSTORELINUX_H

#include <QString>

// The account's password digest in the desktop keyring, so that the client
// can sign in again without asking. One network-password entry per account,
// found by the attributes "user" (the user name) and "server" (the
// production API host, whatever endpoint this run talks to). The clear
// password is never stored.
class PasswordStore
{
public:
    PasswordStore();

    // Stores or replaces the account's secret. Returns at once; the outcome
    // is only logged.
    void storePassword(const QString &userName, const QString &secret);
    // The account's secret, or the empty text when there is none, the
    // keyring is locked or no keyring answers.
    QString lookupPassword(const QString &userName);
    // Removes the account's entry.
    void removePassword(const QString &userName);
};

#endif // PASSWORDSTORELINUX_H
