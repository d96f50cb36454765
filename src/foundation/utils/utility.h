#ifndef UTILITY_H
#define UTILITY_H

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <ctime>

#include "foundation/utils/guardedtext.h"

class QDebug;
class QDomElement;
class QDomNode;
class QPainter;
class QPixmap;

// Static helpers shared by every subsystem. Each area adds its functions in a
// section of its own and implements them in a source file of its own
// (utility.cpp, utility_files.cpp, ...), so that the class stays one
// declaration.
class Utility
{
public:
    // --- Shared state (utility.cpp) ---------------------------------------
    // Installation folder, set by the main window.
    static QString appFolderPath;
    // Client id of the signed-in account, sent with every request. Set on
    // the GUI thread at sign-in while the sync thread reads it.
    static GuardedText xClientId;
    // The nine characters that no file name may hold, as one character class.
    static const QRegularExpression illegalChars;
    // Language tables: code to display name, display name to code.
    static QMap<QString, QString> languageNames;
    static QMap<QString, QString> languageCodes;

    // --- Run state shared by the main window and the home tab ------------
    // What the sync side is doing.
    enum GlobalStates {
        StateSignedOut = 0,
        StateSyncing = 1,
        StatePaused = 2,
        StateOffline = 3,
        StateIdle = 4
    };
    // How the current run was launched.
    enum GlobalLaunchStates {
        LaunchRun = 0,
        LaunchHotsync = 1,
        LaunchPreparingHotsync = 2,
        LaunchNone = 3
    };

    // --- Text, size and time formatting (utility_text.cpp) ----------------
    static QString readableFileSize(double bytes);
    static double readableFileSizeValue(double bytes);
    static QString readableTime(qint64 seconds, bool rounding);
    // A place on the own cloud drive as every window writes it for the user:
    // "vmos://Documents/Work" reads "Cloud Drive/Documents/Work".
    static QString cloudPlaceText(const QString &cloudPath);
    static qint64 msecsBetween(const QDateTime &a, const QDateTime &b);
    static QString elidedText(const QString &text, int width, QPainter *painter);
    static QString escapeXml(const QString &text);
    static QString unescapeXml(const QString &text);
    // A value for a double-quoted XML attribute: escapeXml, then '"' and the
    // tab, line feed and carriage return as references (a parser would turn
    // those into blanks), so the value reads back exactly and cannot end the
    // attribute.
    static QString escapeXmlAttribute(const QString &text);
    static QString createAtomEntry(const QString &title, const QString &content,
                                   const QString &contentType);
    static QString relativeDateTimeText(const QDateTime &dateTime);

    // --- Names, identities and languages (utility_names.cpp) --------------
    static bool isValidEmail(const QString &text);
    static bool isValidUsername(const QString &text);
    static bool isValidFileName(const QString &name);
    static QString replaceIllegalChars(const QString &name);
    static QString clientId(const QString &group);
    static void initLanguages();
    static QString languageName(const QString &code);
    static QString languageCode(const QString &name);
    static QString execCommand(const QString &command);

    // --- Password digest and diagnostics (utility_digest.cpp) -------------
    static QString digestHa1(const QString &user, const QString &password);
    static void printBytesDifferentials(const QString &label, clock_t start, clock_t end,
                                        qint64 inBytes, qint64 outBytes);
    static int randomInt(int low, int high);

    // ---- File names, checksums and folder-id marker files ----
    // (utility_files.cpp)
    static bool changeFileName(const QString& directory, const QString& oldName,
                               const QString& newName);
    static QString fileChecksum(const QString& path, qint64 partSize = -1,
                                QString* fullChecksum = nullptr);
    static int setFileCreatedTime(const QString& path, const QDateTime& created,
                                  const QDateTime& modified);
    static bool createLocalFolderIdFile(const QString& folder, const QString& folderId,
                                        const QString& syncFolderName);
    static QString readLocalFolderIdFile(const QString& parent, const QString& folderId,
                                         const QString& syncFolderName);
    static void removeLocalFolderIdFiles(const QString& folder, const QString& syncFolderName,
                                         bool recursive);
    // True when name is one path component that cannot leave its folder and
    // that a disk can hold: not empty, not "." or "..", free of "/" and NUL,
    // and at most 255 bytes in the file-name encoding. Names that come from
    // the cloud pass this check before they are joined to a local path.
    static bool isSafePathComponent(const QString& name);

    // ---- Local paths built from cloud names (utility_paths.cpp) ----
    // The one join for every local path that holds a name from the cloud:
    // base + "/" + each segment, but only when every segment is a safe single
    // path component (isSafePathComponent). Otherwise false, and *joined is
    // left empty: the caller treats the item as failed and touches nothing.
    // No segments give base itself.
    static bool joinLocalPath(const QString& base, const QStringList& segments,
                              QString* joined);
    // A relative path ("a/b/c.txt") is split at "/" first, so a ".." or an
    // empty segment anywhere in it is refused.
    static bool joinLocalPath(const QString& base, const QString& relativePath,
                              QString* joined);
    // A cloud name appended to a relative path as exactly one segment: a
    // name holding "/" is refused instead of reading as two segments.
    static bool joinRelativePath(const QString& parentPath, const QString& name,
                                 QString* joined);

    // ---- File categories ----
    // (utility_categories.cpp)
    enum FileCategory {
        Documents = 0,
        Pictures = 1,
        Music = 2,
        Video = 3,
        Other = 4,
        Unclassified = 5
    };
    static FileCategory fileCategory(const QString& name);

    // --- Pictures and folder decorations (utility_pixmaps.cpp) -----------
    // From the process-wide pixmap cache; a null image for a missing path.
    static QPixmap cachedPixmap(const QString& path);
    // Places for a folder icon and a shortcut; nothing to do here.
    static void setupFolderAppearance(const QString& path);
    static void setupFolderShortcut(const QString& path, bool justCreated);

    // --- Countries table (utility_countries.cpp) --------------------------
    // All country names, sorted; builds the table on the first call.
    static QStringList countryNames();
    // Exact-name and code look-ups; they do not build the table.
    static QString countryCode(const QString& name);
    static QString countryName(const QString& code);
    static QMap<QString, QString> countries;
    static bool countriesBuilt;

    // --- Share and invitation value types (utility_shares.cpp) ------------
    // Default-constructed: empty texts, null times, false flags. The parsers
    // never fail: what the element lacks stays empty.
    struct SharingUser {
        QString userName;
        QString firstName;
        QString lastName;
        QString userId;
        QString email;
        QString avatar;
    };
    struct WebShare {
        SharingUser sharingUser;
        QString name;
        QString id;
        QString description;
        QString password;
        QString url;
        QDateTime created;
        QString access;
        QString documentName;
        QString documentFolderId;
        QString documentId;
        QString folderName;
        QString folderId;
        bool valid = false;
    };
    struct Favorite {
        QString name;
        QString id;
        QString password;
        QString folderId;
        QString access;
        WebShare webShare;
        QDateTime created;
    };
    struct WebShareInvite {
        WebShare webShare;
        QString message;
    };
    static WebShare webShareFromXml(const QDomElement& element);
    static Favorite favoriteFromXml(const QDomElement& element);
    static WebShareInvite webShareInviteFromXml(const QDomNode& node);
    static SharingUser shareUserFromAtomEntry(const QDomElement& entry);
    // A pasted share link: only the owner's userName, name and, for the id
    // form, id are set.
    static WebShare parseWebShareLink(const QString& link);
    // Texts and icons of the access levels "read", "create" and "update"
    // (indexes 0 to 2); the empty text for anything else.
    static QString accessLevelText(const QString& access);
    static QString shareTypeText(int index);
    static QString accessLevelIcon(const QString& access);
};

Q_DECLARE_METATYPE(Utility::WebShareInvite)
// Invitations as the change channel and the sync controller pass them on.
typedef QList<Utility::WebShareInvite> WebShareInviteType;

// Writes the node as indented XML to a debug stream.
QDebug operator<<(QDebug debug, const QDomNode &node);

#endif // UTILITY_H
