#ifndef FAULTFILE_H
#define FAULTFILE_H

#include <QString>

class QObject;
class QuorvelEmulator;

// Faults for a running emulator program, handed over in a file: a test
// that drives the program from outside (the live soak) writes the file at
// path (made under another name and renamed there, so that it is read
// whole); the program looks for it every 100 ms, takes it (removes it) and
// arms each line, one of
//   fail MATCH COUNT STATUS   (QuorvelEmulator::failNext)
//   fail MATCH COUNT STATUS sparing CLIENT   (failNextSparing)
//   clear                     (QuorvelEmulator::clearFaults)
// Each line taken is confirmed on the standard error as
// "quorvel-emulator: fault <line>", a line it cannot read as
// "quorvel-emulator: fault refused <line>".
void watchFaultFile(QuorvelEmulator* emulator, const QString& path, QObject* parent);

#endif // FAULTFILE_H
