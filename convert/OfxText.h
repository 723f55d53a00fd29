#pragma once

#include <string_view>

// The fixed text of a statement, between the pieces that vary, in the order it is written. The
// writer writes it and the reading of an earlier statement expects it, from this one place, so the
// two cannot drift apart.
namespace ofx_text {

// The header block and the sign-on up to the server's date.
inline constexpr std::string_view kHeader = "OFXHEADER:100\n"
                                            "DATA:OFXSGML\n"
                                            "VERSION:102\n"
                                            "SECURITY:NONE\n"
                                            "ENCODING:UTF-8\n"
                                            "CHARSET:CSUNICODE\n"
                                            "COMPRESSION:NONE\n"
                                            "OLDFILEUID:NONE\n"
                                            "NEWFILEUID:NONE\n"
                                            "<OFX>\n"
                                            "<SIGNONMSGSRSV1>\n"
                                            "<SONRS>\n"
                                            "<STATUS><CODE>0<SEVERITY>INFO</STATUS>\n"
                                            "<DTSERVER>";
inline constexpr std::string_view kBeforeOrg = "\n<LANGUAGE>JPN\n"
                                               "<FI><ORG>";
inline constexpr std::string_view kBeforeCurrency = "</FI>\n"
                                                    "</SONRS></SIGNONMSGSRSV1>\n"
                                                    "<BANKMSGSRSV1>\n"
                                                    "<STMTTRNRS><TRNUID>0<STATUS><CODE>0<SEVERITY>INFO</STATUS>\n"
                                                    "<STMTRS><CURDEF>";
inline constexpr std::string_view kBeforeBankId = "\n<BANKACCTFROM><BANKID>";
inline constexpr std::string_view kBeforeBranchId = "\n<BRANCHID>";
inline constexpr std::string_view kBeforeAccountId = "\n<ACCTID>";
inline constexpr std::string_view kBeforeAccountType = "<ACCTTYPE>";
inline constexpr std::string_view kBeforeStart = "</BANKACCTFROM><BANKTRANLIST>\n"
                                                 "<DTSTART>";
inline constexpr std::string_view kBeforeEnd = "\n<DTEND>";

// One transaction.
inline constexpr std::string_view kBeforeType = "<STMTTRN>\n<TRNTYPE>";
inline constexpr std::string_view kBeforePosted = "\n<DTPOSTED>";
inline constexpr std::string_view kBeforeAmount = "\n<TRNAMT>";
inline constexpr std::string_view kBeforeFitId = "\n<FITID>";
inline constexpr std::string_view kAfterTransaction = "</STMTTRN>\n";

// The closing balance and the end.
inline constexpr std::string_view kBeforeBalance = "</BANKTRANLIST>\n"
                                                   "<LEDGERBAL><BALAMT>";
inline constexpr std::string_view kBeforeAsOf = "\n<DTASOF>";
inline constexpr std::string_view kTrailer = "\n</LEDGERBAL>\n"
                                             "</STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n";

} // namespace ofx_text
