/*
 * Puts together the translated messages shown after the sync database was replaced, or when marked
 * folders were found at the default folder's places. Everything is derived from the Facts passed
 * in; nothing is looked up or stored here. The informative text grows paragraph by paragraph, and
 * folderFacts() supplies the part that can also stand on its own.
 */
#include "gui/mainwindow/databaseresettext.h"

namespace {

// Names looked up in Facts::carried; they must match the entries there exactly, or the table
// counts as lost.
const QString kFolderTable = QStringLiteral("syncfolder_table");
const QString kUserTable = QStringLiteral("user_table");

} // namespace

QString DatabaseResetText::title()
{
    return tr("The sync database was damaged");
}

QString DatabaseResetText::text(const Facts& facts)
{
    return tr("Quorvel Sync could not read its database and has started a new one. The old file is kept "
              "as \"%1\".")
        .arg(facts.keptAs);
}

QString DatabaseResetText::informativeText(const Facts& facts)
{
    QStringList parts;
    // Begins in lower case because it is inserted after a colon in the sentences below.
    const QString merge = tr("files on either side are kept and copied to the other, nothing is removed. "
                             "Files you removed meanwhile may come back.");
    if (facts.carried.contains(kFolderTable)) {
        parts << tr("Each folder is compared with the cloud again as in its first sync: %1").arg(merge);
    } else {
        parts << tr("The list of this computer's sync folders was lost with it.");
        // With no default folder known this paragraph is dropped, so no empty name is shown in
        // quotes.
        if (!facts.defaultFolder.isEmpty())
            parts << tr("The default folder \"%1\" is compared with the cloud again as in its first sync: %2")
                         .arg(facts.defaultFolder, merge);
        parts << tr("Any other folder this computer synced is no longer synced: add it again with \"Add "
                    "folder\" and choose its cloud folder; its files and the cloud's are then merged, nothing "
                    "is removed.");
    }
    parts << folderFacts(facts);
    // The user table is judged apart from the folder table: either can be carried over without the
    // other.
    if (!facts.carried.contains(kUserTable))
        parts << (facts.deviceNamed ? tr("The options kept in the database, such as the speed limit and the "
                                         "schedule, are back at their defaults.")
                                    : tr("The options kept in the database, such as the speed limit and the "
                                         "schedule, are back at their defaults, and this computer is asked "
                                         "for its name again."));
    return parts.join(QStringLiteral("\n\n"));
}

// Returns an empty list when no folder was passed over and none was found by its marker.
QStringList DatabaseResetText::folderFacts(const Facts& facts)
{
    QStringList parts;
    if (facts.passedOver.size() == 1)
        parts << tr("The folder \"%1\" was synced with another cloud folder (another account on this "
                    "computer, or an earlier pairing) and is left as it is: the default folder of this "
                    "account is \"%2\".")
                     .arg(facts.passedOver.first(), facts.defaultFolder);
    else if (facts.passedOver.size() > 1)
        parts << tr("The folders \"%1\" were synced with other cloud folders (other accounts on this "
                    "computer, or earlier pairings) and are left as they are: the default folder of this "
                    "account is \"%2\".")
                     .arg(facts.passedOver.join(QStringLiteral("\", \"")), facts.defaultFolder);
    if (facts.foundByMarker && !facts.defaultFolder.isEmpty())
        parts << tr("The folder \"%1\" holds the marker of this account's own cloud folder: it stays "
                    "this account's default folder.")
                     .arg(facts.defaultFolder);
    return parts;
}

QString DatabaseResetText::placedTitle()
{
    return tr("Folders of another account were left alone");
}

QString DatabaseResetText::placedText()
{
    return tr("Quorvel Sync found folders that were synced before where it makes the default folder.");
}
