// The payload compressor of the remote-administration wire: a dictionary
// coder of the Lempel-Ziv-Welch family with fixed 16-bit codes (low byte
// first), no header, no end code and a dictionary of at most 1023 entries
// (0-255 preset, strings of at most 63 bytes) that stops growing when full.
// Both sides of the wire must code to the byte, so the dictionary rules are
// kept exactly: a lookup finds the lowest number of an equal string, the
// current string never grows beyond 62 bytes. n input bytes give at most 2n
// bytes of codes.
#pragma once

// Writes the codes of count input bytes (count may be 0: no codes). 1 and
// *outputLength; 0 when output (outputSize bytes) cannot hold them.
int CompressPayload(const unsigned char* input, int count, unsigned char* output, int outputSize,
                    int* outputLength);

// Decodes count code bytes (a trailing odd byte is ignored) into output,
// storing at most outputSize bytes. 1 and *outputLength (the bytes stored);
// 0 when the codes are corrupt (a code beyond the dictionary; 65535 also
// prints "Something wrong") or decode to more than outputSize bytes.
// Nothing is ever written past output.
int DecompressPayload(const unsigned char* codes, int count, unsigned char* output, int outputSize,
                      int* outputLength);
