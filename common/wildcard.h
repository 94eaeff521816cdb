// Windows wildcard patterns and dotted IP masks.
#pragma once

int WildcardMatch(const char* text, const char* pattern);
int MatchDottedMask(const char* text, const char* mask);
