/*
 * zk_string_private.h - what the library's own code may ask of ZK_String
 * beyond zk_string.h.  Not installed.
 */
#ifndef ZK_STRING_PRIVATE_H
#define ZK_STRING_PRIVATE_H

#include "zk_string.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * ZK_String_Create with the record and count cell from the heap whether or
 * not a pool registry is installed, for strings that must outlive one (the
 * test harness's failure messages).  ZK_String_Destroy gives them back to the
 * heap, with or without a registry.
 */
ZK_String *ZK_String_CreateOnHeap(const char *text);

#ifdef __cplusplus
}
#endif

#endif /* ZK_STRING_PRIVATE_H */
