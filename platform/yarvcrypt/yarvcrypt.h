#pragma once
/*
 * yarvcrypt: recognition and encryption of videos and audio files for the player.
 *
 * A plain C interface (a shared library, bound at load time). Every text parameter is a
 * zero-terminated 8-bit string (UTF-8 on this platform) and may be a null pointer, which
 * counts as the empty text. The library writes no log and keeps no key beyond one call.
 *
 * Per-file options (OEM text, allow-restore flag, codec name and link, content protection)
 * are process-wide: each setter replaces its value, and every later EncryptMediaFileA writes
 * the values current when it starts. All functions may be called from any thread.
 *
 * ----------------------------------------------------------------------------------------
 * Encrypted media container, format version 1 (all integers little-endian)
 *
 *   offset size  field
 *        0    8  magic "YARVMDIA"
 *        8    2  format version (1)
 *       10    1  cipher: 1 = AES-256-GCM
 *       11    1  key derivation: 1 = PBKDF2-HMAC-SHA256
 *       12    4  header size H: bytes from offset 0 up to the first chunk
 *       16    4  key-derivation iterations (1 to 600000; the writer uses 600000)
 *       20    4  chunk size C: plain bytes per chunk (4 KiB to 1 MiB; the writer uses 1 MiB)
 *       24    1  flags: bit 0 = restore allowed (the player may write the plain medium back
 *                to disk); other bits 0
 *       25    3  reserved, 0
 *       28    4  content protection value (as set, signed)
 *       32   16  salt of the key derivation (random per file)
 *       48    7  nonce prefix (random per file)
 *       55    1  reserved, 0
 *       56    2  length n of the OEM text, then n bytes
 *        .    2  length of the codec name, then its bytes
 *        .    2  length of the codec link, then its bytes        (end of header: offset H)
 *
 *   Payload: chunks 0, 1, 2, ... Each is the AES-256-GCM ciphertext of C plain bytes (the
 *   last chunk: 0 to C bytes) followed by its 16-byte tag. The 12-byte IV of chunk i is the
 *   nonce prefix, i as 4 bytes big-endian, and 1 for the last chunk or 0 for every other
 *   one. The additional authenticated data of every chunk is the whole header (bytes 0 to H),
 *   so neither the header nor the order, number or end of the chunks can be changed unseen.
 *   An empty medium gives one last chunk of only its tag.
 *
 *   The 32-byte key is PBKDF2-HMAC-SHA256 (key text, salt, iterations). A header whose
 *   iterations or chunk size lie outside these bounds is refused (YARVCRYPT_E_FORMAT) before
 *   any key derivation or buffer allocation.
 * ----------------------------------------------------------------------------------------
 */

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define YARVCRYPT_CALL __stdcall
#define YARVCRYPT_API __declspec(dllexport)
#else
#define YARVCRYPT_CALL
#define YARVCRYPT_API __attribute__((visibility("default")))
#endif

/* Result codes. */
#define YARVCRYPT_OK 0
#define YARVCRYPT_NOT_MEDIA 1          /* CheckMediaA: readable, but no known media container */
#define YARVCRYPT_E_ARGUMENT 2         /* a required parameter is missing or out of range */
#define YARVCRYPT_E_EMPTY_KEY 3        /* no key text: nothing is written */
#define YARVCRYPT_E_SOURCE 4           /* the source cannot be opened or read (or is no file) */
#define YARVCRYPT_E_TARGET 5           /* the target cannot be written or put in place */
#define YARVCRYPT_E_TARGET_EXISTS 6    /* the target exists and replacing it was not asked for */
#define YARVCRYPT_E_CRYPTO 7           /* the crypto library failed */
#define YARVCRYPT_E_FORMAT 8           /* not an encrypted medium of a known version */
#define YARVCRYPT_E_AUTH 9             /* wrong key, or the content was changed or cut short */

/* Longest OEM text, codec name and codec link (bytes). */
#define YARVCRYPT_MAX_TEXT 32767

/* Fields of GetMediaTextA. */
#define YARVCRYPT_TEXT_OEM 1
#define YARVCRYPT_TEXT_CODEC_NAME 2
#define YARVCRYPT_TEXT_CODEC_LINK 3

/* Starts the library (crypto algorithms). Further calls do nothing. YARVCRYPT_OK or
 * YARVCRYPT_E_CRYPTO; every other function starts the library itself when needed. */
YARVCRYPT_API int YARVCRYPT_CALL InitCheckMedia(void);

/* 0 when the file begins like a medium the library encrypts: MP4/MOV/M4A (ISO base media),
 * AVI and WAV (RIFF), ASF/WMV/WMA, MP3 (ID3 tag or MPEG audio frame), FLV, Matroska/WebM,
 * MPEG program stream, Ogg. YARVCRYPT_NOT_MEDIA for any other file, YARVCRYPT_E_SOURCE for a
 * file that cannot be read, YARVCRYPT_E_ARGUMENT for no path. */
YARVCRYPT_API int YARVCRYPT_CALL CheckMediaA(const char* path);

/* Per-file options for the next encryptions. Texts longer than YARVCRYPT_MAX_TEXT are refused
 * (YARVCRYPT_E_ARGUMENT, the old value stays). */
YARVCRYPT_API int YARVCRYPT_CALL SetMediaOemTextA(const char* text);
YARVCRYPT_API int YARVCRYPT_CALL SetMediaAllowRestore(int allow);
YARVCRYPT_API int YARVCRYPT_CALL SetMediaCodecNameA(const char* name);
YARVCRYPT_API int YARVCRYPT_CALL SetMediaCodecLinkA(const char* link);
YARVCRYPT_API int YARVCRYPT_CALL SetMediaContentProtection(int value);

/* Encrypts source into target under the key text. The container is written to a temporary
 * file beside the target (".<name>.<random>.tmp") and renamed into place only when complete,
 * so a failure leaves no partial target. replaceTarget: non-zero replaces an existing target,
 * 0 refuses it (YARVCRYPT_E_TARGET_EXISTS). reserved: must be 0. YARVCRYPT_OK or an error
 * code; an empty key is refused (YARVCRYPT_E_EMPTY_KEY). */
YARVCRYPT_API int YARVCRYPT_CALL EncryptMediaFileA(const char* source, const char* target, const char* key,
                                                   int replaceTarget, int reserved);

/* Restores the plain medium (replacing an existing target), with the same temporary-file rule:
 * nothing unauthenticated is ever put in place. Works whatever the restore flag says: the
 * flag tells the player what it may do; whoever holds the key may always decrypt. */
YARVCRYPT_API int YARVCRYPT_CALL DecryptMediaFileA(const char* source, const char* target, const char* key);

/* Reads a text field from the header of an encrypted medium (no key needed). On success the
 * text, zero-terminated, is in buffer when it fits (bufferSize > length), and *length (when
 * given) is its length in bytes; a buffer too small gives YARVCRYPT_E_ARGUMENT with *length
 * set. */
YARVCRYPT_API int YARVCRYPT_CALL GetMediaTextA(const char* path, int field, char* buffer, unsigned bufferSize,
                                               unsigned* length);

/* Reads the restore flag (0 or 1) and the content protection value from the header. */
YARVCRYPT_API int YARVCRYPT_CALL GetMediaFlags(const char* path, int* allowRestore, int* contentProtection);

#ifdef __cplusplus
}
#endif
