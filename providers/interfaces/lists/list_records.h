// Records of the mailing-list provider: lists, list members and annotations
// (named text blocks of a postoffice: list headers and footers, mailbox
// signatures). Byte-exact: the same bytes go to the backend and over the
// remote-administration wire.
//
// In the new-values record of ListEdit, the fields from
// SubscribeMessageFileStatus on may hold the keep markers -1 (integers) and
// "(Nil)" (texts): the stored value stays.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct ListRecord {
  char ListName[128];
  char AccountName[128];  // the postoffice that owns the list
  int32_t ListType;
  char ModeratorAddress[128];
  int32_t Status;
  char Description[256];
  int32_t HeaderAnnotationStatus;
  char HeaderAnnotation[256];
  int32_t FooterAnnotationStatus;
  char FooterAnnotation[256];
  char ListAddress[256];
  int32_t SubscribeMessageFileStatus;
  char SubscribeMessageFile[256];
  int32_t UnsubscribeMessageFileStatus;
  char UnsubscribeMessageFile[256];
  int32_t SubjectSuffixStatus;
  char SubjectSuffix[256];
  int32_t SubjectPrefixStatus;
  char SubjectPrefix[256];
  char Owner[256];
  int32_t HelpMessageFileStatus;
  char HelpMessageFile[256];
  int32_t RemovalMessageFileStatus;
  char RemovalMessageFile[256];
  int32_t ReplyToMode;
  int32_t MaxMessageSize;
  int32_t PostingMode;
  int32_t SubScriptionMode;
  int32_t AuthenticationMode;
  char Password[256];  // clear in the record; stored scrambled
  int32_t DigestMode;
  char DigestMailbox[256];
  int32_t DigestAnnotationMode;
  int32_t DigestAttachmentMode;
  int32_t DigestMessageSeparationMode;
  int32_t DigestSchedulingStatus;
  int32_t DigestSchedulingMode;
  int32_t DigestSchedulingInterval;
  int32_t FromAddressMode;
};

struct ListMemberRecord {
  char Address[256];
  char AccountName[128];
  char ListName[128];
  int32_t ListMemberType;
  int32_t Status;
};

struct AnnotationRecord {
  char Name[256];        // e.g. "<list>-HEADER", "<list>-FOOTER", "<mailbox>-AUTOSIG"
  char Postoffice[256];
  char Text[8192];       // at most 8191 characters
};

}  // extern "C"

static_assert(sizeof(ListRecord) == 3804);
static_assert(offsetof(ListRecord, AccountName) == 128);
static_assert(offsetof(ListRecord, ListType) == 256);
static_assert(offsetof(ListRecord, ModeratorAddress) == 260);
static_assert(offsetof(ListRecord, Status) == 388);
static_assert(offsetof(ListRecord, ListAddress) == 1168);
static_assert(offsetof(ListRecord, SubscribeMessageFileStatus) == 1424);
static_assert(offsetof(ListRecord, Owner) == 2464);
static_assert(offsetof(ListRecord, ReplyToMode) == 3240);
static_assert(offsetof(ListRecord, Password) == 3260);
static_assert(offsetof(ListRecord, DigestMailbox) == 3520);
static_assert(offsetof(ListRecord, FromAddressMode) == 3800);
static_assert(sizeof(ListMemberRecord) == 520);
static_assert(offsetof(ListMemberRecord, AccountName) == 256);
static_assert(offsetof(ListMemberRecord, ListName) == 384);
static_assert(offsetof(ListMemberRecord, ListMemberType) == 512);
static_assert(sizeof(AnnotationRecord) == 8704);
static_assert(offsetof(AnnotationRecord, Postoffice) == 256);
static_assert(offsetof(AnnotationRecord, Text) == 512);
