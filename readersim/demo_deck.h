// The demo deck: thirteen fictional people with drawn portraits, written by "mkcard --demo".
// Its contents are fixed, so scripts and tests may rely on them:
//
//   card              name      sex nation  born      ID number           valid
//   01-chen-xiao      陈晓      男  01 汉   1985-03-12 910102198503120119 2015.06.01-2035.06.01
//   02-lin-yuqing     林雨晴    女  01 汉   1992-07-25 91010519920725014X 2018.01.10-2028.01.10
//   03-ouyang-mingyue 欧阳明月  女  03 回   1978-09-04 920201197809040126 2012.10.20-2032.10.20
//   04-lan            岚        女  01 汉   2001-02-17 910302200102170108 2019.03.05-2029.03.05
//   05-bateer         巴特尔    男  02 蒙古 1969-05-30 930301196905300111 2009.07.16-2029.07.16
//   06-zhuoma         卓玛      女  04 藏   1995-11-11 940421199511110100 2016.08.22-2036.08.22
//   07-wang-jianguo   王建国    男  01 汉   1950-08-08 910102195008080136 2010.03.15-长期
//   08-andelie        安德烈    男  98      1988-01-01 950104198801010110 2020.05.06-2040.05.06
//   09-zhao-yiming    赵一鸣    男  01 汉   2008-06-20 910106200806200111 2024.09.01-2034.09.01
//   10-su-xiaomei     苏小梅    女  08 壮   1973-04-19 960203197304190102 2014.02.28-2034.02.28
//
//   11-fairweather    I foreigner's card (2017): FAIRWEATHER-MONTGOMERY, ALEXANDRA CHARLOTTE
//                     ELIZABETH, 费雅丽, 女, GBR, 1986-02-14, GBR910086021401, 2019.04.03-2029.04.03
//   12-chan-kalok     J residence permit: 陈家乐, 男, 1990-03-15, 810000199003150031,
//                     pass H90031500, issued twice, 2021.07.05-2031.07.05
//   13-novak          Y foreigner's card (2023): 910956197509210017, 2024.01.10-2034.01.10
//
// 02-lin-yuqing has the longest address (35 characters). Region codes 91-96 belong to
// no real province; places and people are made up.
#pragma once

#include "readersim/card_fields.h"
#include "readersim/portrait.h"

#include <QString>
#include <string>
#include <vector>

struct DemoCard {
    std::string cardName; // file base name in the deck
    CardFields fields;    // with the ID number's check character
    PortraitStyle portrait;
};

std::vector<DemoCard> DemoDeck();

// Writes every card of the deck into dir (created when missing) and returns an error
// text, empty on success.
std::string WriteDemoDeck(const QString& dir);
