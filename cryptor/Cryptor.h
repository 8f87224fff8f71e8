#pragma once
// The three calls of the resource-container library. The client loads the
// library by name at run time and looks the calls up by these names, so the
// signatures here are what both sides agree on.
//
// CryptorDecryptFile opens a container with its password and returns a
// handle, or null when the file is missing, damaged or the password is wrong.
// CryptorReadFileFromBuf returns a copy of one member's bytes (null when the
// container has no such member) and puts its length into *size; the copy
// stays valid after the handle is freed. CryptorFreeHandle releases either a
// handle or such a copy; a pointer the library did not hand out is ignored.

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define CRYPTOR_EXPORT __attribute__((visibility("default")))
#else
#define CRYPTOR_EXPORT
#endif

CRYPTOR_EXPORT void* CryptorDecryptFile(const char* path, const char* password, int* size);
CRYPTOR_EXPORT void* CryptorReadFileFromBuf(const char* name, void* handle, int* size);
CRYPTOR_EXPORT void CryptorFreeHandle(void* pointer);

typedef void* (*CryptorDecryptFileFn)(const char*, const char*, int*);
typedef void* (*CryptorReadFileFromBufFn)(const char*, void*, int*);
typedef void (*CryptorFreeHandleFn)(void*);

#ifdef __cplusplus
}
#endif
