/* The C interface from C, through the public header alone: a simulated session from open to close, and a
 * session refused by a peer on 127.0.0.1 that never answers. */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "quvelle/quvelle.h"

/* Calls the library from a plain C program, so the public header has to compile as C. The two
   macros print a failed check, count it here and carry on, so one run can report several failures,
   and main turns the count into the exit status. main opens one simulated session, hands it to
   three helpers in turn, closes it and checks that the handle is refused afterwards. The timeout
   case comes last and brings its own listener. */
static int failures = 0;

/* The do and while (0) make the expansion a single statement that takes a semicolon and fits under
   an if without braces. */
#define CHECK(condition)                                                  \
  do {                                                                    \
    if (!(condition)) {                                                   \
      fprintf(stderr, "%s:%d: %s failed\n", __FILE__, __LINE__, #condition); \
      ++failures;                                                         \
    }                                                                     \
  } while (0)

#define CHECK_STATUS(expected, call)                                                              \
  do {                                                                                            \
    const ViStatus status_ = (call);                                                              \
    if (status_ != (expected)) {                                                                  \
      fprintf(stderr, "%s:%d: %s gave 0x%08X, not 0x%08X\n", __FILE__, __LINE__, #call,           \
              (unsigned)status_, (unsigned)(expected));                                           \
      ++failures;                                                                                 \
    }                                                                                             \
  } while (0)

static void MeasuresInSimulation(ViSession vi) {
  ViReal64 volts = -1.0;
  ViInt32 function = -1;
  ViReal64 range = -1.0, resolution = -1.0;
  CHECK_STATUS(VI_SUCCESS, Quvelle_VoltageDC(vi, 10.0, 0.001));
  CHECK_STATUS(VI_SUCCESS, Quvelle_MeasurementRead(vi, &volts));
  /* Proves only that a reading was written over the marker; its size is not judged. */
  CHECK(volts != -1.0);
  CHECK_STATUS(VI_SUCCESS, Quvelle_MeasureVoltageDC(vi, 10.0, 0.001, &volts));
  CHECK_STATUS(VI_SUCCESS, Quvelle_GetConfiguration(vi, &function, &range, &resolution));
  CHECK(function != -1);
}

static void ReadsAndWritesAttributes(ViSession vi) {
  ViBoolean simulate = VI_FALSE, rangeCheck = VI_FALSE;
  ViInt32 count = 0;
  ViChar prefix[32];
  CHECK_STATUS(VI_SUCCESS, Quvelle_GetAttributeViBoolean(vi, "", IVI_ATTR_SIMULATE, &simulate));
  CHECK(simulate == VI_TRUE);
  CHECK_STATUS(VI_SUCCESS, Quvelle_SetAttributeViBoolean(vi, "", IVI_ATTR_RANGE_CHECK, 2));
  CHECK_STATUS(VI_SUCCESS, Quvelle_GetAttributeViBoolean(vi, "", IVI_ATTR_RANGE_CHECK, &rangeCheck));
  CHECK(rangeCheck == VI_TRUE);
  CHECK_STATUS(VI_SUCCESS, Quvelle_SetAttributeViInt32(vi, "", QUVELLE_ATTR_TRIGGER_COUNT, 7));
  CHECK_STATUS(VI_SUCCESS, Quvelle_GetAttributeViInt32(vi, "", QUVELLE_ATTR_TRIGGER_COUNT, &count));
  CHECK(count == 7);
  CHECK_STATUS(VI_SUCCESS, Quvelle_GetAttributeViString(vi, "", IVI_ATTR_SPECIFIC_DRIVER_PREFIX, sizeof prefix, prefix));
  CHECK(strcmp(prefix, "Quvelle") == 0);
  CHECK_STATUS(IVI_ERROR_ATTR_NOT_WRITABLE, Quvelle_SetAttributeViString(vi, "", IVI_ATTR_LOGICAL_NAME, "x"));
  /* Id 1 is used as one that the driver does not know. */
  CHECK_STATUS(IVI_ERROR_INVALID_ATTRIBUTE, Quvelle_GetAttributeViInt32(vi, "", 1, &count));
}

static void ReportsErrors(ViSession vi) {
  ViStatus code = 0;
  ViChar text[256];
  ViReal64 reading = 0.0;
  /* Starts as VI_TRUE so that the VI_FALSE checked below must come from the call. */
  ViBoolean hasLock = VI_TRUE;
  CHECK_STATUS(IVI_ERROR_NULL_POINTER, Quvelle_MeasureVoltageDC(vi, 10.0, 0.001, NULL));
  CHECK_STATUS(VI_SUCCESS, Quvelle_GetError(vi, &code, sizeof text, text));
  CHECK(code == IVI_ERROR_NULL_POINTER);
  CHECK(strcmp(text, "Parameter Val is VI_NULL.") == 0);
  CHECK_STATUS(VI_SUCCESS, Quvelle_GetError(vi, &code, sizeof text, text));
  CHECK(code == VI_SUCCESS && strcmp(text, "") == 0); /* handed over by the first read */
  CHECK_STATUS(VI_SUCCESS, Quvelle_error_message(VI_NULL, IVI_ERROR_INVALID_ATTRIBUTE, text));
  CHECK(strcmp(text, "Attribute ID '%1' not recognized.") == 0);

  /* A class function names the driver's own function that does its job; asking for the size keeps it. */
  CHECK_STATUS(VI_ERROR, Quvelle_Read(vi, 100, &reading));
  /* With size 0 and no buffer the return value is the size needed, a positive number instead of
     VI_SUCCESS. sizeof includes the terminator, so 76 characters make 77. */
  CHECK_STATUS((ViStatus)sizeof "Quvelle_Read is not implemented by this driver: use Quvelle_MeasurementRead.",
               Quvelle_GetError(vi, &code, 0, NULL));
  CHECK_STATUS(VI_SUCCESS, Quvelle_GetError(vi, &code, sizeof text, text));
  CHECK(code == VI_ERROR);
  CHECK(strcmp(text, "Quvelle_Read is not implemented by this driver: use Quvelle_MeasurementRead.") == 0);

  CHECK_STATUS(IVI_SESSION_ERROR_LOCK_NOT_HELD, Quvelle_UnlockSession(vi, &hasLock));
  CHECK(hasLock == VI_FALSE);
  CHECK_STATUS(VI_SUCCESS, Quvelle_error_message(VI_NULL, IVI_SESSION_ERROR_LOCK_NOT_HELD, text));
  CHECK(strcmp(text, "The calling thread does not hold the session lock.") == 0);
}

/* A listener on 127.0.0.1 that accepts connections and never answers; its port in *port, -1 without one. */
static int SilentPeer(unsigned short* port) {
  struct sockaddr_in address;
  socklen_t length = sizeof address;
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  /* Zeroing leaves the port at 0, which asks the system to pick a free one; getsockname reads back
     which it was. */
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  /* The system completes connections for a listening socket by itself, so a client connects
     without any accept call and then waits for data that does not come. */
  if (bind(fd, (const struct sockaddr*)&address, sizeof address) != 0 || listen(fd, 1) != 0 ||
      getsockname(fd, (struct sockaddr*)&address, &length) != 0) {
    close(fd);
    return -1;
  }
  *port = ntohs(address.sin_port);
  /* The caller owns the descriptor and has to close it. */
  return fd;
}

/* The identity query times out: a C caller tells a timeout by its status, and the text says what timed out. */
static void TellsATimeoutByItsStatus(void) {
  unsigned short port = 0;
  char resource[64];
  ViSession vi = VI_NULL;
  ViStatus code = 0;
  ViChar text[512];
  const int peer = SilentPeer(&port);
  CHECK(peer >= 0);
  /* CHECK only counts the failure, so the function must leave here itself; without a listener
     there is no port to connect to. */
  if (peer < 0) return;
  snprintf(resource, sizeof resource, "TCPIP0::127.0.0.1::%u::SOCKET", (unsigned)port);
  CHECK_STATUS(QUVELLE_ERROR_IO_TIMEOUT, Quvelle_InitWithOptions(resource, VI_FALSE, VI_FALSE, "", &vi));
  /* The failed open leaves no session to ask, so the error is fetched through VI_NULL. */
  CHECK_STATUS(VI_SUCCESS, Quvelle_GetError(VI_NULL, &code, sizeof text, text));
  CHECK(code == QUVELLE_ERROR_IO_TIMEOUT);
  /* 38 is the length of this prefix with its trailing space and must change along with it. What
     was read from is left open. */
  CHECK(strncmp(text, "Quvelle: I/O timeout error: Read from ", 38) == 0);
  /* The listener stays open until here, since closing it earlier could end the connection and give
     some other error than a timeout. */
  close(peer);
}

int main(void) {
  ViSession vi = VI_NULL;
  CHECK_STATUS(VI_SUCCESS, Quvelle_InitWithOptions("TCPIP0::127.0.0.1::1::SOCKET", VI_TRUE, VI_TRUE,
                                                   "Simulate=true", &vi));
  CHECK(vi != VI_NULL);
  if (vi != VI_NULL) {
    MeasuresInSimulation(vi);
    ReadsAndWritesAttributes(vi);
    ReportsErrors(vi);
    CHECK_STATUS(VI_SUCCESS, Quvelle_close(vi));
    CHECK_STATUS(IVI_ERROR_INVALID_SESSION_HANDLE, Quvelle_reset(vi));
  }
  TellsATimeoutByItsStatus();
  if (failures) fprintf(stderr, "%d checks failed\n", failures);
  /* Returns 1 instead of the count because an exit status keeps only the low eight bits: 256
     failures would read as 0, a success. */
  return failures ? 1 : 0;
}
