/*
 * The flag file names of the two answers that the outbox and the spool share.
 */
#include "server/answer.h"

const char responseFlag[] = "response.flg";
const char downloadStartFlag[] = "startdl.flg";
