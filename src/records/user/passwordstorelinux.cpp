/*
 * Keeps one secret per user name in the desktop keyring through libsecret. Storing, looking up and
 * removing use the same schema and the same "user" and "server" attributes, which is how they
 * reach the same entry; changing them in one place would lose it for the others. Storing finishes
 * later in stored_password(), while the other two block the calling thread. Failures go to the
 * debug log only.
 */
#include "records/user/passwordstorelinux.h"

#include "foundation/utils/constants.h"

#include <QDebug>

// libsecret's headers use "signals" as an identifier.
#undef signals
#include <libsecret/secret.h>
#define signals Q_SIGNALS

static const char kDisplayName[] = "Quorvel Sync";

// The table is made without free functions and only borrows the bytes, so both arrays must outlive
// it. lookupPassword() keeps them as locals until after the unref.
static GHashTable *entryAttributes(const QByteArray &user, const QByteArray &server)
{
    GHashTable *attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char *>("user"), const_cast<char *>(user.constData()));
    g_hash_table_insert(attributes, const_cast<char *>("server"), const_cast<char *>(server.constData()));
    return attributes;
}

// Runs from the main context that was the thread's default when storePassword() was called, so the
// outcome is logged only if that context is being iterated.
static void stored_password(GObject *, GAsyncResult *result, gpointer)
{
    GError *error = nullptr;
    if (secret_password_store_finish(result, &error))
        qDebug() << "password saved successfully!";
    else
        qDebug() << "Couldn't save papassword in gnome keyring!";
    g_clear_error(&error);
}

PasswordStore::PasswordStore() = default;

void PasswordStore::storePassword(const QString &userName, const QString &secret)
{
    const QByteArray user = userName.toUtf8();
    const QByteArray server = QV_API_HOST.toUtf8();
    const QByteArray value = secret.toUtf8();
    // libsecret copies every argument before this call returns.
    secret_password_store(SECRET_SCHEMA_COMPAT_NETWORK, SECRET_COLLECTION_DEFAULT, kDisplayName,
                          value.constData(), nullptr, stored_password, nullptr,
                          "user", user.constData(), "server", server.constData(), nullptr);
}

QString PasswordStore::lookupPassword(const QString &userName)
{
    const QByteArray user = userName.toUtf8();
    const QByteArray server = QV_API_HOST.toUtf8();
    GHashTable *attributes = entryAttributes(user, server);
    GError *error = nullptr;
    // A search that does not unlock: a locked keyring must not put up a
    // prompt (and wait for it) while the client starts.
    GList *items = secret_service_search_sync(nullptr, SECRET_SCHEMA_COMPAT_NETWORK, attributes,
                                              SECRET_SEARCH_LOAD_SECRETS, nullptr, &error);
    g_hash_table_unref(attributes);

    QString result;
    bool found = false;
    // After a failed search the list is null and the loop is skipped. An item whose secret was not
    // loaded, as with a locked one, is passed over.
    for (GList *it = items; it && !found; it = it->next) {
        SecretValue *value = secret_item_get_secret(static_cast<SecretItem *>(it->data));
        if (!value)
            continue;
        const gchar *text = secret_value_get_text(value);
        // The text belongs to the value, so it is copied before the unref below; it is null when
        // the secret is not plain text.
        if (text) {
            result = QString::fromUtf8(text);
            found = true;
        }
        secret_value_unref(value);
    }
    g_list_free_full(items, g_object_unref);
    if (!found)
        qDebug() << "Failed to load password from Gnome Keyring";
    g_clear_error(&error);
    return result;
}

void PasswordStore::removePassword(const QString &userName)
{
    const QByteArray user = userName.toUtf8();
    const QByteArray server = QV_API_HOST.toUtf8();
    GError *error = nullptr;
    // False without an error means that no entry matched, so the failure message also appears for
    // a user who had nothing stored.
    const bool removed = secret_password_clear_sync(SECRET_SCHEMA_COMPAT_NETWORK, nullptr, &error,
                                                    "user", user.constData(),
                                                    "server", server.constData(), nullptr);
    if (removed && !error)
        qDebug() << "User removed from gnome keyring";
    else
        qDebug() << "Failed to remove user from gnome keyring";
    g_clear_error(&error);
}
