#!/usr/bin/env python3
"""Writes a synthetic Japan Net Bank transaction history for benchmarking.

    gen_jnb_csv.py N OUT [FIRST]

OUT gets the bank's header line and N transaction lines, CP932 with CRLF line ends, exactly as
the bank's download looks: ascending dates and times from 2015-01-01 (a few transactions a day, more
for a file of more than five million lines, so that its dates stay within the year 9999), increasing
sequence numbers from FIRST (default 1), and a running balance that never goes below zero. The descriptions
mix the kinds a real account sees (transfers in and out, ATM, debit card, direct debits,
interest), in full-width and half-width katakana, a few with "&" in a name. The random generator
is seeded, so the same N always gives the same bytes; lines average about 86 bytes.
"""

import datetime
import random
import sys

HEADER = ('"操作日(年)","操作日(月)","操作日(日)","操作時刻(時)","操作時刻(分)","操作時刻(秒)",'
          '"取引順番号","摘要","お支払金額","お預り金額","残高"')

SURNAMES = ["ヤマダ", "スズキ", "サトウ", "タカハシ", "タナカ", "ワタナベ", "イトウ", "ナカムラ",
            "コバヤシ", "カトウ", "ヨシダ", "ヤマモト", "マツモト", "イノウエ", "キムラ"]
GIVEN = ["タロウ", "ハナコ", "イチロウ", "ユミ", "ケンジ", "アキコ", "ヒロシ", "サクラ", "マコト",
         "ミホ"]
COMPANIES = ["カ）サンプルショウジ", "ユ）ヤマダセイサク", "カ）ミドリフドウサン", "ド）ヒカリカイ",
             "カ）アオバ&パートナーズ", "カ）トウキョウデンキコウジ"]
SHOPS = ["ＡＭＡＺＯＮ", "ＡＭＡＺＯＮ．ＣＯ．ＪＰ", "ライフ",
         "ＹＯＤＯＢＡＳＨＩ", "Ｈ&Ｍ ＳＨＩＮＪＵＫＵ", "ＵＮＩＱＬＯ", "ＪＲ ＥＡＳＴ",
         "ＳＴＡＲＢＵＣＫＳ", "ＡＰＰＬＥ"]
BILLS = ["電気料金", "ガス料金", "水道料金", "ＮＴＴドコモ", "国民年金", "カード利用代金",
         "住宅ローン", "ＮＨＫ受信料"]
ATMS = ["セブン銀行", "イーネット", "ローソン銀行", "ゆうちょ銀行", "三井住友銀行"]

# The same alphabet in half-width katakana, as other banks' transfer records arrive.
HALF = str.maketrans({
    "ア": "ｱ", "イ": "ｲ", "ウ": "ｳ", "エ": "ｴ", "オ": "ｵ", "カ": "ｶ", "キ": "ｷ", "ク": "ｸ",
    "ケ": "ｹ", "コ": "ｺ", "サ": "ｻ", "シ": "ｼ", "ス": "ｽ", "セ": "ｾ", "ソ": "ｿ", "タ": "ﾀ",
    "チ": "ﾁ", "ツ": "ﾂ", "テ": "ﾃ", "ト": "ﾄ", "ナ": "ﾅ", "ニ": "ﾆ", "ヌ": "ﾇ", "ネ": "ﾈ",
    "ノ": "ﾉ", "ハ": "ﾊ", "ヒ": "ﾋ", "フ": "ﾌ", "ヘ": "ﾍ", "ホ": "ﾎ", "マ": "ﾏ", "ミ": "ﾐ",
    "ム": "ﾑ", "メ": "ﾒ", "モ": "ﾓ", "ヤ": "ﾔ", "ユ": "ﾕ", "ヨ": "ﾖ", "ラ": "ﾗ", "リ": "ﾘ",
    "ル": "ﾙ", "レ": "ﾚ", "ロ": "ﾛ", "ワ": "ﾜ", "ン": "ﾝ",
    "ガ": "ｶﾞ", "ギ": "ｷﾞ", "グ": "ｸﾞ", "ゲ": "ｹﾞ", "ゴ": "ｺﾞ", "ザ": "ｻﾞ", "ジ": "ｼﾞ",
    "ズ": "ｽﾞ", "ゼ": "ｾﾞ", "ゾ": "ｿﾞ", "ダ": "ﾀﾞ", "ド": "ﾄﾞ", "バ": "ﾊﾞ", "ビ": "ﾋﾞ",
    "ブ": "ﾌﾞ", "ベ": "ﾍﾞ", "ボ": "ﾎﾞ", "パ": "ﾊﾟ", "ピ": "ﾋﾟ", "プ": "ﾌﾟ", "ペ": "ﾍﾟ",
    "ポ": "ﾎﾟ", "ャ": "ｬ", "ュ": "ｭ", "ョ": "ｮ", "ッ": "ｯ", "ー": "ｰ", "）": ")",
})


def person(rng):
    return f"{rng.choice(SURNAMES)} {rng.choice(GIVEN)}"


def deposit(rng, day):
    """Description and amount of one paid-in line."""
    r = rng.random()
    if day.day == 25 and r < 0.5:
        return f"振込 {rng.choice(COMPANIES)}", rng.randrange(180_000, 450_000, 1000)
    if r < 0.01:
        return "利息", rng.randrange(1, 300)
    if r < 0.45:
        return f"振込 {person(rng)}", rng.randrange(1_000, 80_000, 100)
    if r < 0.70:
        return f"ﾌﾘｺﾐ {person(rng).translate(HALF)}", rng.randrange(1_000, 80_000, 100)
    if r < 0.85:
        return f"振込 {rng.choice(COMPANIES)}", rng.randrange(5_000, 300_000, 100)
    if r < 0.95:
        return f"ＡＴＭ入金 {rng.choice(ATMS)}", rng.randrange(10_000, 200_000, 10_000)
    return f"振替 {rng.choice(SURNAMES)}", rng.randrange(1_000, 50_000, 100)


def withdrawal(rng):
    """Description and amount of one paid-out line."""
    r = rng.random()
    if r < 0.25:
        return f"ＡＴＭ引出し {rng.choice(ATMS)}", rng.randrange(5_000, 60_000, 1000)
    if r < 0.60:
        return f"デビット {rng.choice(SHOPS)}", rng.randrange(100, 30_000)
    if r < 0.80:
        return f"口座振替 {rng.choice(BILLS)}", rng.randrange(1_000, 25_000)
    if r < 0.95:
        return f"振込 {person(rng)}", rng.randrange(1_000, 100_000, 100)
    return "振込手数料", rng.choice((55, 145, 176, 270))


def lines(count, first=1, seed=20150101):
    rng = random.Random(seed)
    day = datetime.date(2015, 1, 1) - datetime.timedelta(days=1)
    balance = 300_000
    serial = first
    left_today = 0
    # About three a day reach the year 9999 after 8.7 million lines; up to five million, the files
    # stay as they always were.
    per_day = 6 * -(-count // 5_000_000)
    for _ in range(count):
        while left_today == 0:
            day += datetime.timedelta(days=1)
            left_today = rng.randint(0, per_day)
            clock = rng.randrange(7 * 3600, 10 * 3600)
        left_today -= 1
        # Spend more as the balance grows so it wanders without running off to the 32-bit limit.
        pay_share = 0.45 + min(balance / 20_000_000, 0.5)
        paid_out = ""
        paid_in = ""
        if rng.random() < pay_share:
            text, amount = withdrawal(rng)
            if amount <= balance:
                balance -= amount
                paid_out = str(amount)
        if not paid_out:
            text, amount = deposit(rng, day)
            balance += amount
            paid_in = str(amount)
        h, rest = divmod(clock, 3600)
        m, s = divmod(rest, 60)
        yield (f'"{day.year}","{day.month:02}","{day.day:02}","{h:02}","{m:02}","{s:02}",'
               f'"{serial}","{text}","{paid_out}","{paid_in}","{balance}"')
        serial += 1
        clock = min(clock + rng.randrange(60, 7200), 23 * 3600 + 59 * 60 + 59)


def main(argv):
    if len(argv) not in (3, 4) or not argv[1].isdigit() or (len(argv) == 4 and not argv[3].isdigit()):
        sys.exit("usage: gen_jnb_csv.py N OUT [FIRST]")
    count, out = int(argv[1]), argv[2]
    first = int(argv[3]) if len(argv) == 4 else 1
    with open(out, "wb") as f:
        f.write((HEADER + "\r\n").encode("cp932"))
        batch = []
        for line in lines(count, first):
            batch.append(line)
            if len(batch) == 50_000:
                f.write(("\r\n".join(batch) + "\r\n").encode("cp932"))
                batch.clear()
        if batch:
            f.write(("\r\n".join(batch) + "\r\n").encode("cp932"))


if __name__ == "__main__":
    main(sys.argv)
