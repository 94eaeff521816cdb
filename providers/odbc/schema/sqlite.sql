-- Tables of the ODBC configuration store for SQLite. Every table has an ID
-- that the database assigns; the unique indexes make a second Add of the
-- same row a no-op that reports success.
CREATE TABLE POSTOFFICE (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name VARCHAR(128), Status INTEGER, Account VARCHAR(128));
CREATE UNIQUE INDEX POSTOFFICE_NAME ON POSTOFFICE (Name);
CREATE TABLE MAILBOX (ID INTEGER PRIMARY KEY AUTOINCREMENT, Postoffice VARCHAR(128), Mailbox VARCHAR(64),
  RedirectAddress VARCHAR(512), RedirectStatus INTEGER, Status INTEGER, SizeLimit INTEGER, Size INTEGER);
CREATE UNIQUE INDEX MAILBOX_NAME ON MAILBOX (Postoffice, Mailbox);
CREATE TABLE PO_GROUP (ID INTEGER PRIMARY KEY AUTOINCREMENT, RecipientAddress VARCHAR(1024), Postoffice VARCHAR(128),
  GroupName VARCHAR(128), GroupFile VARCHAR(128), GroupStatus INTEGER);
CREATE TABLE GROUP_MEMBER (ID INTEGER PRIMARY KEY AUTOINCREMENT, Address VARCHAR(256), Postoffice VARCHAR(128),
  Mailbox VARCHAR(128));
CREATE TABLE OPTIONS (ID INTEGER PRIMARY KEY AUTOINCREMENT, Scope INTEGER, Query VARCHAR(1024),
  OptionName VARCHAR(256), OptionValue VARCHAR(2048));
CREATE TABLE AUTH (ID INTEGER PRIMARY KEY AUTOINCREMENT, UserName VARCHAR(64), Status INTEGER, Password VARCHAR(64),
  Account VARCHAR(128), Rights VARCHAR(128), Description VARCHAR(1024));
CREATE TABLE ADDRESS_MAP (ID INTEGER PRIMARY KEY AUTOINCREMENT, Account VARCHAR(1024), SourceAddress VARCHAR(1024),
  DestinationAddress VARCHAR(1024), Scope VARCHAR(1024), Status INTEGER);
CREATE TABLE SMTP_ACCESS (ID INTEGER PRIMARY KEY AUTOINCREMENT, Mode INTEGER, AddressMask VARCHAR(512), Status INTEGER,
  Account VARCHAR(128), AccessRight VARCHAR(64));
CREATE TABLE SMTP_BLACKLIST (ID INTEGER PRIMARY KEY AUTOINCREMENT, TargetDomainName VARCHAR(512),
  BannedDomainName VARCHAR(512), Status INTEGER, Account VARCHAR(128));
CREATE TABLE DOMAIN (ID INTEGER PRIMARY KEY AUTOINCREMENT, DomainName VARCHAR(512), Status INTEGER,
  RedirectionStatus INTEGER, RedirectionHosts VARCHAR(2048), Account VARCHAR(128), RetainMode INTEGER,
  PollForMessages INTEGER, UpStreamHost VARCHAR(512), PollInterval INTEGER, AliasMode INTEGER, AliasValue VARCHAR(512));
CREATE TABLE LIST (ID INTEGER PRIMARY KEY AUTOINCREMENT, ListName VARCHAR(128), AccountName VARCHAR(128),
  ListType INTEGER, ModeratorAddress VARCHAR(128), Status INTEGER, Description VARCHAR(256),
  HeaderAnnotationStatus INTEGER, HeaderAnnotation VARCHAR(256), FooterAnnotationStatus INTEGER,
  FooterAnnotation VARCHAR(256), ListAddress VARCHAR(256), SubscribeMessageFileStatus INTEGER,
  SubscribeMessageFile VARCHAR(256), UnsubscribeMessageFileStatus INTEGER, UnsubscribeMessageFile VARCHAR(256),
  SubjectSuffixStatus INTEGER, SubjectSuffix VARCHAR(256), SubjectPrefixStatus INTEGER,
  SubjectPrefix VARCHAR(256), Owner VARCHAR(256), HelpMessageFileStatus INTEGER, HelpMessageFile VARCHAR(256),
  RemovalMessageFileStatus INTEGER, RemovalMessageFile VARCHAR(256), ReplyToMode INTEGER,
  MaxMessageSize INTEGER, PostingMode INTEGER, SubScriptionMode INTEGER, AuthenticationMode INTEGER,
  Password VARCHAR(256), DigestMode INTEGER, DigestMailbox VARCHAR(256), DigestAnnotationMode INTEGER,
  DigestAttachmentMode INTEGER, DigestMessageSeparationMode INTEGER, DigestSchedulingStatus INTEGER,
  DigestSchedulingMode INTEGER, DigestSchedulingInterval INTEGER, FromAddressMode INTEGER);
CREATE TABLE LIST_MEMBER (ID INTEGER PRIMARY KEY AUTOINCREMENT, Address VARCHAR(256), Postoffice VARCHAR(128),
  Mailbox VARCHAR(128));
CREATE TABLE POP_ACCESS (ID INTEGER PRIMARY KEY AUTOINCREMENT, Mode INTEGER, AddressMask VARCHAR(512), Status INTEGER,
  Account VARCHAR(128), AccessRight VARCHAR(64));
