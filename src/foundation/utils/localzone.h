#ifndef LOCALZONE_H
#define LOCALZONE_H

// Has the C library read the machine's time zone once for the whole run;
// called once at start, before any other thread exists.
//
// With TZ unset, glibc looks at /etc/localtime again at every conversion
// to or from local time (a stat, and a read when it changed), and a
// download converts a file's times some twenty times on its way to disk.
// TZ naming that same file is taken as settled after its first read. A
// zone set by the user (TZ already there) is left as it is. A change of the
// machine's zone is then seen at the next start.
void pinLocalZone();

#endif // LOCALZONE_H
