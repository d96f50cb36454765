#ifndef CONSTANTS_H
#define CONSTANTS_H

#include <QString>

// Fixed texts that several modules share. Every module reads them from here
// so that one value serves everywhere. Host names live under the reserved
// ".example" domain: the real endpoint is chosen on the command line
// ("-host"), and the tests point the client at the local emulator.

// Application identity: places the settings file, the data location and the
// logs.
inline const QString QV_ORGANISATION_NAME = QStringLiteral("Quorvel");
inline const QString QV_ORGANISATION_DOMAIN = QStringLiteral("quorvel.example");
inline const QString QV_APPLICATION_NAME = QStringLiteral("Sync");
inline const QString QV_APPLICATION_VERSION = QStringLiteral("1.9.2");

// Installation folder with the translations under "locale".
inline const QString QV_INSTALL_FOLDER = QStringLiteral("/usr/share/quorvel-sync");
inline const QString QV_TRANSLATION_FOLDER = QStringLiteral("/usr/share/quorvel-sync/locale");

// Service endpoints. The API root ends in "/v1/"; REST paths are appended to
// it and SOAP requests are posted to it.
inline const QString QV_API_HOST = QStringLiteral("api.quorvel.example");
inline const QString QV_API_PATH = QStringLiteral("/v1/");
inline const QString QV_API_ROOT_TEST = QStringLiteral("http://test-api.quorvel.example/v1/");
inline const QString QV_API_ROOT_DEV = QStringLiteral("http://dev-api.quorvel.example/v1/");
// The web site: registration, user-name check and the reachability check.
inline const QString QV_WEB_SITE_HOST = QStringLiteral("www.quorvel.example");

// Web front-end root: share links start with it. The follow-share dialog has
// its own name for the same address.
inline const QString QV_WEB_ROOT = QStringLiteral("https://www.quorvel.example/");
inline const QString QV_WEBSHARE_ROOT = QV_WEB_ROOT;

// Realm of the service's HTTP digest authentication; part of the password
// digest, so it must equal what the service announces.
inline const QString QV_DIGEST_REALM = QStringLiteral("Quorvel");

// Folder-id marker files: ".qvfid" + "_" + folder name.
inline const QString QV_FOLDER_ID_SUFFIX = QStringLiteral(".qvfid");

// Cloud places used by the main window, the tab controllers, the share
// dialog and the drop uploads.
inline const QString QV_CLOUD_PICTURES_FOLDER = QStringLiteral("vmos://Documents/Pictures");
inline const QString QV_CLOUD_MUSIC_FOLDER = QStringLiteral("vmos://Documents/Music");
inline const QString QV_CLOUD_MOVIES_FOLDER = QStringLiteral("vmos://Documents/Movies");
inline const QString QV_CLOUD_DOCUMENTS_ROOT = QStringLiteral("vmos://Documents");
inline const QString QV_SHARED_FILES_FOLDER_NAME = QStringLiteral("Shared Files");
inline const QString QV_CLOUD_SYNC_ROOT = QStringLiteral("vmos://Sync/");
inline const QString QV_CLOUD_DROPPED_FILES_FOLDER = QStringLiteral("vmos://Documents/Dropped Files");

// The user's writable documents location, taken once on first use: a
// documents folder created later is not seen until the next start.
QString qvUserDocumentsPath();

#endif // CONSTANTS_H
