/*
 * Tests PasswordStore against a real keyring daemon on the session bus. initTestCase() first finds
 * out whether a usable, unlocked keyring is there, then hooks into the message log, because the
 * log line is how store() learns that an asynchronous save has finished. Results are checked
 * through PasswordStore and also directly through libsecret, by way of entriesOf() and
 * entryCount(). The order of the tests matters: removeWithoutEntry() leaves an entry behind that
 * the last test needs, and that last test locks the keyring.
 */
#include "records/user/passwordstorelinux.h"
#include "foundation/utils/constants.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#undef signals
#include <libsecret/secret.h>
// GLib headers use the word signals as an ordinary name, which Qt's macro would replace and so
// break. The macro is taken away just for the libsecret include and put back for the Qt code after
// it.
#define signals Q_SIGNALS

namespace {

// The empty text when a keyring daemon answers on the session bus, else why
// not. The test run's own daemon may still be registering, so it is given a
// few seconds. Looking only for the bus name keeps an absent daemon from
// being started by bus activation.
QString keyringUnavailable()
{
    // Checked first, because GLib may otherwise look for a session bus elsewhere or try to launch
    // one.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return QStringLiteral("no session bus (run the tests through scripts/test)");
    GError *error = nullptr;
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return QStringLiteral("session bus does not answer");
    }
    bool owned = false;
    QElapsedTimer waited;
    waited.start();
    // Asks again about every 100 ms until the name has an owner or five seconds have passed. A
    // call that fails counts as not yet owned and is tried again. One call may take up to two
    // seconds, so the total can run somewhat over five.
    while (!owned && waited.elapsed() < 5000) {
        GVariant *reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"),
            G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
        // GLib expects an empty error pointer at the start of a call, so it is cleared before each
        // reuse.
        g_clear_error(&error);
        if (reply) {
            // A gboolean is as wide as an int, so the value is unpacked into one and not straight
            // into the C++ bool.
            gboolean has = FALSE;
            g_variant_get(reply, "(b)", &has);
            g_variant_unref(reply);
            owned = has;
        }
        if (!owned)
            QThread::msleep(100);
    }
    g_object_unref(bus);
    if (!owned)
        return QStringLiteral("no keyring daemon on the session bus");

    // Storing into a locked keyring would wait for a password prompt.
    SecretService *service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    g_clear_error(&error);
    if (!service)
        return QStringLiteral("the keyring daemon does not answer");
    SecretCollection *collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    g_clear_error(&error);
    // Stays empty when the default keyring exists and is unlocked, which the caller reads as
    // usable. It is filled in before the collection is released, since the lock state is read from
    // that object.
    QString reason;
    if (!collection)
        reason = QStringLiteral("no default keyring");
    else if (secret_collection_get_locked(collection))
        reason = QStringLiteral("the default keyring is locked");
    if (collection)
        g_object_unref(collection);
    g_object_unref(service);
    return reason;
}

// All entries of an account as the keyring holds them, whatever wrote them.
GList *entriesOf(const QString &userName)
{
    // The hash table stores only pointers and frees nothing, so both byte arrays must live until
    // the search is done.
    const QByteArray user = userName.toUtf8();
    const QByteArray server = QV_API_HOST.toUtf8();
    GHashTable *attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char *>("user"), const_cast<char *>(user.constData()));
    g_hash_table_insert(attributes, const_cast<char *>("server"), const_cast<char *>(server.constData()));
    // The search flags ask for all matches, not just the first, so duplicates become visible.
    // Errors are not collected, which makes a failed search look like an empty list. The caller
    // frees the list together with its items.
    GList *items = secret_service_search_sync(nullptr, SECRET_SCHEMA_COMPAT_NETWORK, attributes,
                                              SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS),
                                              nullptr, nullptr);
    g_hash_table_unref(attributes);
    return items;
}

int entryCount(const QString &userName)
{
    GList *items = entriesOf(userName);
    const int count = int(g_list_length(items));
    g_list_free_full(items, g_object_unref);
    return count;
}

// Completion reports of the store, counted on their way to the test log.
int savedReports = 0;
// The handler that was active before, normally Qt Test's own. countingHandler() passes messages on
// to it, so it has to be set while the counting is active.
QtMessageHandler testLogHandler = nullptr;

// Counts only the exact text of a finished save, then forwards each message unchanged. Without the
// forwarding, QTest::ignoreMessage() would not see the messages it waits for.
void countingHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtDebugMsg && text == QLatin1String("password saved successfully!"))
        ++savedReports;
    testLogHandler(type, context, text);
}

} // namespace

class TestPasswordStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void lookupWithoutEntry();
    void storeLookupRemove_data();
    void storeLookupRemove();
    void storeAgainReplaces();
    void entryForm();
    void otherProgramsEntryIgnored();
    void removeWithoutEntry();
    // Locks the default keyring for good: keep it last.
    void lockedKeyringGivesNothing();

private:
    // Kept outside the slots, so Qt Test does not run it as a test.
    void store(PasswordStore &passwords, const QString &user, const QString &secret);
};

// A failure or a skip here stops the whole class, so the tests below can rely on a keyring that
// answers and is unlocked.
void TestPasswordStore::initTestCase()
{
    const QString reason = keyringUnavailable();
    if (!reason.isEmpty()) {
        // The test script starts a keyring; there its absence is a fault.
        if (qEnvironmentVariableIsSet("QUORVEL_TEST_KEYRING"))
            QFAIL(qPrintable(reason));
        QSKIP(qPrintable(reason));
    }
    testLogHandler = qInstallMessageHandler(countingHandler);
}

void TestPasswordStore::store(PasswordStore &passwords, const QString &user, const QString &secret)
{
    // The counter is not reset between tests, so the wait is for one more than the present value.
    const int reports = savedReports;
    passwords.storePassword(user, secret);
    // The store completes later, on the event loop.
    QTRY_COMPARE_WITH_TIMEOUT(savedReports, reports + 1, 10000);
    // Exactly one entry is expected even when the user already had one, so this also checks that a
    // second save replaces the first.
    QCOMPARE(entryCount(user), 1);
}

void TestPasswordStore::lookupWithoutEntry()
{
    PasswordStore passwords;
    // Has to be announced before the call that logs it. Qt Test fails the test if the message does
    // not come, so this line is also a check that the failed lookup is reported.
    QTest::ignoreMessage(QtDebugMsg, "Failed to load password from Gnome Keyring");
    QCOMPARE(passwords.lookupPassword(QStringLiteral("nobody-here")), QString());
}

void TestPasswordStore::storeLookupRemove_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("secret");
    QTest::newRow("plain") << "anna" << "0cc175b9c0f1b6a831c399e269772661";
    QTest::newRow("non-ASCII name") << QStringLiteral("j\u00fcrgen \u00f8ster")
                                    << "92eb5ffee6ae2fec3ad71c777531578f";
    // Catches a mix-up of characters and bytes: this secret has 6 characters but takes 9 bytes in
    // UTF-8.
    QTest::newRow("non-ASCII secret") << "bert" << QStringLiteral("p\u00e4ss \u20ac");
}

void TestPasswordStore::storeLookupRemove()
{
    QFETCH(QString, user);
    QFETCH(QString, secret);
    PasswordStore passwords;
    store(passwords, user, secret);
    QCOMPARE(passwords.lookupPassword(user), secret);
    // Another account's lookup does not see it.
    QTest::ignoreMessage(QtDebugMsg, "Failed to load password from Gnome Keyring");
    // The name differs only by one added letter, so a match on the beginning of the name would be
    // noticed.
    QCOMPARE(passwords.lookupPassword(user + QStringLiteral("x")), QString());

    QTest::ignoreMessage(QtDebugMsg, "User removed from gnome keyring");
    passwords.removePassword(user);
    // Looks into the keyring itself, because an empty lookup alone could also mean that the lookup
    // failed.
    QCOMPARE(entryCount(user), 0);
    QTest::ignoreMessage(QtDebugMsg, "Failed to load password from Gnome Keyring");
    QCOMPARE(passwords.lookupPassword(user), QString());
}

void TestPasswordStore::storeAgainReplaces()
{
    const QString user = QStringLiteral("carla");
    PasswordStore passwords;
    store(passwords, user, QStringLiteral("first"));
    // The count check inside store() shows that there is still one entry; the lookup below shows
    // that it is the newer one.
    store(passwords, user, QStringLiteral("second"));
    QCOMPARE(passwords.lookupPassword(user), QStringLiteral("second"));
    QTest::ignoreMessage(QtDebugMsg, "User removed from gnome keyring");
    passwords.removePassword(user);
}

void TestPasswordStore::entryForm()
{
    const QString user = QStringLiteral("dora");
    PasswordStore passwords;
    store(passwords, user, QStringLiteral("digest"));
    GList *items = entriesOf(user);
    QCOMPARE(int(g_list_length(items)), 1);
    // The item belongs to the list and goes away with it, while the label and the attribute table
    // are handed over and released separately.
    SecretItem *item = static_cast<SecretItem *>(items->data);
    gchar *label = secret_item_get_label(item);
    QCOMPARE(QString::fromUtf8(label), QStringLiteral("Quorvel Sync"));
    g_free(label);
    GHashTable *attributes = secret_item_get_attributes(item);
    // An attribute that is absent gives a null pointer, which fromUtf8() turns into a null text,
    // so the comparison fails instead of crashing.
    const auto attribute = [attributes](const char *name) {
        return QString::fromUtf8(static_cast<const char *>(g_hash_table_lookup(attributes, name)));
    };
    QCOMPARE(attribute("user"), user);
    QCOMPARE(attribute("server"), QV_API_HOST);
    // The network-password schema, so that older readers of it find the entry.
    QCOMPARE(attribute("xdg:schema"), QStringLiteral("org.gnome.keyring.NetworkPassword"));
    g_hash_table_unref(attributes);
    g_list_free_full(items, g_object_unref);
    QTest::ignoreMessage(QtDebugMsg, "User removed from gnome keyring");
    passwords.removePassword(user);
}

void TestPasswordStore::otherProgramsEntryIgnored()
{
    // Another program's entry with the same two attributes under its own
    // schema is not the account's network password.
    static const SecretSchema otherWriter = {
        "org.example.OtherWriter", SECRET_SCHEMA_NONE,
        {{"user", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"server", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    const QByteArray server = QV_API_HOST.toUtf8();
    GError *error = nullptr;
    // The attributes are passed as name and value pairs, and the closing nullptr is needed to mark
    // their end.
    QVERIFY(secret_password_store_sync(&otherWriter, SECRET_COLLECTION_DEFAULT, "written elsewhere",
                                       "not-ours", nullptr, &error, "user", "emil",
                                       "server", server.constData(), nullptr));
    g_clear_error(&error);
    PasswordStore passwords;
    QTest::ignoreMessage(QtDebugMsg, "Failed to load password from Gnome Keyring");
    QCOMPARE(passwords.lookupPassword(QStringLiteral("emil")), QString());
    QTest::ignoreMessage(QtDebugMsg, "Failed to remove user from gnome keyring");
    passwords.removePassword(QStringLiteral("emil"));
    // Reads the entry back under its own schema to show that the attempted removal left it alone.
    // Had it been deleted, the null result would fail the comparison.
    gchar *kept = secret_password_lookup_sync(&otherWriter, nullptr, &error, "user", "emil",
                                              "server", server.constData(), nullptr);
    g_clear_error(&error);
    QCOMPARE(QString::fromUtf8(kept), QStringLiteral("not-ours"));
    secret_password_free(kept);
}

void TestPasswordStore::removeWithoutEntry()
{
    PasswordStore passwords;
    // Stays in the keyring on purpose: it shows that removing an unknown user does not touch other
    // accounts, and lockedKeyringGivesNothing() later looks it up.
    store(passwords, QStringLiteral("frida"), QStringLiteral("kept"));
    QTest::ignoreMessage(QtDebugMsg, "Failed to remove user from gnome keyring");
    passwords.removePassword(QStringLiteral("nobody-here"));
    QCOMPARE(passwords.lookupPassword(QStringLiteral("frida")), QStringLiteral("kept"));
}

void TestPasswordStore::lockedKeyringGivesNothing()
{
    // Locking cannot be undone without a prompt: only the test script's
    // throw-away keyring is locked, never the desktop's own.
    if (!qEnvironmentVariableIsSet("QUORVEL_TEST_KEYRING"))
        QSKIP("locks the keyring for good; runs only under scripts/test");
    GError *error = nullptr;
    SecretService *service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
    QVERIFY(service);
    SecretCollection *collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    QVERIFY(collection);
    // The list only borrows the collection, so freeing it releases the list nodes alone; the
    // collection itself is released at the end.
    GList *objects = g_list_append(nullptr, collection);
    secret_service_lock_sync(service, objects, nullptr, nullptr, &error);
    g_list_free(objects);
    g_clear_error(&error);

    // The entry is there but locked: no secret, and no prompt to wait for.
    PasswordStore passwords;
    QTest::ignoreMessage(QtDebugMsg, "Failed to load password from Gnome Keyring");
    // The entry was stored by removeWithoutEntry(). Without it, the lookup would come back empty
    // for lack of an entry and prove nothing about the lock.
    QCOMPARE(passwords.lookupPassword(QStringLiteral("frida")), QString());
    g_object_unref(collection);
    g_object_unref(service);
}

// Sets up a QCoreApplication, so the event loop that store() waits on is there without needing a
// display.
QTEST_GUILESS_MAIN(TestPasswordStore)
#include "tst_passwordstore.moc"
