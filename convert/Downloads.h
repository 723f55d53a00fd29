#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ConvertTypes.h"
#include "TransactionList.h"

// Several downloads of one account's history made into one statement. Users download the history
// month by month, or for periods that overlap; each file is read on its own, then their records go
// into one list in the bank's order, each transaction once.

// One file as read, and the name the messages give it (as the user gave it, or a text for standard
// input).
struct Download {
    std::string name;
    TransactionList list;
};

// Where a record of a merged statement came from: the download's index and the line of its file.
struct RecordOrigin {
    std::size_t download = 0;
    std::size_t line = 0;
};

// The records of one statement and where each came from.
struct MergedStatement {
    TransactionList list;
    std::vector<std::string> names;    // every download's name, in the order given
    std::vector<RecordOrigin> origins; // one per record; empty when the records are one file's own lines

    RecordOrigin originOf(std::size_t index) const
    {
        return origins.empty() ? RecordOrigin{0, list.lineOf(index)} : origins[index];
    }
};

// Makes the downloads one statement. One download stays as it was read: its records in its own
// order, each with its own line. Several are ordered as the bank orders them (date and time, then
// sequence number; a stable order, so records that tie stay in the order given). A row that an
// earlier file holds too, with the same date, sequence number and fields, is left out; the same date
// and sequence number with other fields is a BadFormat naming the later file and line (`input`,
// `line`) and, in the reason, the other file and line. Files of different banks are a BadFormat at
// the later file's first line. The downloads are emptied.
ConvertStatus MergeDownloads(std::vector<Download>& downloads, MergedStatement& merged);

// The place of a transaction in the bank's order: its date and time, then its sequence number.
struct BankOrderKey {
    Timestamp time;
    std::int64_t serial = 0;

    friend bool operator==(const BankOrderKey&, const BankOrderKey&) = default;
    friend auto operator<=>(const BankOrderKey&, const BankOrderKey&) = default;
};
inline BankOrderKey BankOrderOf(const Transaction& record)
{
    return {record.time, record.serial};
}

// Keeps only the records that come after `last` in the bank's order, with their origins.
void KeepRecordsAfter(MergedStatement& statement, const BankOrderKey& last);

// A record's date as a person writes it, "2026/10/30": the file's own columns.
std::string PlainDate(const Timestamp& time);
