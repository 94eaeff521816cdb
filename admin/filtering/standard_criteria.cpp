/*
 * Holds the fixed table that ties each RuleID to the text stored as a criterion's description and
 * to its script token name. It contains data alone; the tests that build a filter's criteria loop
 * over it, and others look up a row as RuleID - 1.
 */
#include "admin/filtering/standard_criteria.h"

namespace zv::filtering {

// Row n sits at index n - 1. The outer braces are for std::array, the inner ones for the array
// inside it. A surplus row fails to compile, but a missing one compiles and leaves a last entry
// with RuleID 0 and null texts.
const std::array<StandardCriterion, kStandardCriteriaCount> kStandardCriteria = {{
    {1, "Where the Subject header line contains specific words", "SUBJECT"},
    {2, "Where the message body contains specific words", "BODY"},
    {3, "Where the To header line contains specific words", "TO"},
    {4, "Where the CC header line contains specific words", "CC"},
    {5, "Where the To or CC header line contains specific words", "TOorCC"},
    {6, "Where the message is marked as priority", "PRIORITY"},
    {7, "Where the From header line contains specific words", "FROM"},
    {8, "Where the message size is more than limit", "SIZE"},
    {9, "Where the message has attachments", "HASATTACHMENTSMATCHING"},
    {10, "Where the message has an attachment", "HASANATTACHMENT"},
    {11, "Where the message is secure", "SECURE"},
    {12, "Where a message header contains specific words", "HEADERS_CONTAIN"},
    {13, "Where the message has over a certain spam probability", "SPAM_PROBABILITY"},
    {14, "Where the SPF tests return results matching", "SPF"},
    {15, "Where the message contains a virus", "HASVIRUS"},
    {16, "All Messages - Process this filter actions for all messages", "ALLMESSAGES"},
    {17, "Where the sender has authenticated", "SENDERAUTH"},
    {18, "Where the originators IP address matches", "IPADDRESS"},
    {19, "Where the message is associated with this postoffice", "ACCOUNT"},
    {20, "Where the message is associated with this connector", "CONNECTOR"},
    {21, "Where the message contains a URL to a blacklisted IP address", "URLBL"},
    {22, "Where the MIME boundary headers contain specific words", "BOUNDARYHEADERS_CONTAIN"},
    {23, "Where the sender IP address is whitelisted", "IPADDRESS_WHITELISTED"},
}};

}  // namespace zv::filtering
