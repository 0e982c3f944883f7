/* The driver's version: the library is libquvelle.so.MAJOR.MINOR.PATCH. The build reads it from this file. */
#ifndef QUVELLE_VERSION_H
#define QUVELLE_VERSION_H

#define QUVELLE_VERSION_MAJOR 1
#define QUVELLE_VERSION_MINOR 1
#define QUVELLE_VERSION_PATCH 0

#endif
