#ifndef SOAKRUNNER_H
#define SOAKRUNNER_H

// Runs one seed of the soak on the end-to-end fixture: a fresh sign-in,
// one sync folder in the seed's folder mode, the client in the seed's time
// zone, then rounds of random changes on both sides with faults and
// restarts, each round synced until quiet and checked. A run either
// generates its steps from the seed or follows a given list of them (a
// replay, used to shrink a failing list).

#include "soakexpectation.h"
#include "soakgenerator.h"
#include "soakstep.h"

#include <random>

class SoakRunner
{
public:
    struct Result
    {
        QString failure;        // empty when every round held
        SoakScript script;      // the steps run, up to the failing round
        int rounds = 0;
        int operations = 0;
        int faults = 0;
        int restarts = 0;
    };

    explicit SoakRunner(EndToEndFixture& fx) : m_fx(fx) {}

    Result run(quint32 seed, const SoakScript* script = nullptr);
    // The shortest list of steps found that still fails the same way,
    // within a bounded number of replays.
    SoakScript shrink(quint32 seed, const Result& failing, QString* failure);

    static QString settingsOf(quint32 seed);
    // Resident memory after the tenth round of this process, and now (kB).
    qint64 residentAtRound10() const { return m_residentAtRound10; }
    static qint64 residentKb();

    static int roundsPerSeed();

private:
    struct Settings
    {
        int mode;
        QByteArray timeZone;
    };
    static Settings settingsFor(quint32 seed);
    static QString modeName(int mode);

    bool startFolder(quint32 seed, int mode);
    void endFolder();
    SoakGenerator::Side sideNow(bool cloud) const;
    TreeView disk() const;
    TreeView cloud() const;
    TreeView cloudFiles() const;

    bool apply(const SoakStep& step, SoakExpectation* expectation);
    bool applyChange(const SoakStep& step);
    bool armFault(const QString& name);
    void fillDrive();
    void freeDrive();
    // One run of every active folder, through lost connections and a full
    // drive: the requests it planned, -1 when it did not end in time, -2
    // when a run already going was awaited instead.
    int syncRecovering();
    QString settleAndCheck(const SoakExpectation& expectation, bool faulted);
    QString checkOutside() const;

    EndToEndFixture& m_fx;
    SyncFolder* m_folder = nullptr;
    QString m_localRoot;
    QString m_cloudRoot;
    int m_mode = 2;
    // An upload-only folder keeps the disk's names: each cloud path another
    // device renamed, with the disk's path of that place.
    QMap<QString, QString> m_diskNames;
    int m_runs = 0;
    bool m_driveFilled = false;
    QString m_filler;
    int m_processRounds = 0;
    qint64 m_residentAtRound10 = 0;
};

#endif // SOAKRUNNER_H
