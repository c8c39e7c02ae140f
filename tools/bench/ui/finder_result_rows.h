/*
 * Builds one search result row from an index: the id and name differ for every index, while most
 * other varying fields cycle, so a large table holds distinct characters with repeated values.
 */
#pragma once
// A result row of the finder's search with the keys a real one carries, one distinct character each.

#include <string>

#include "kelvarn/base/json.h"

namespace kelvarn::bench {

inline Json finder_result_row(int i)
{
    static const char* worlds[] = {"스카니아", "베라", "루나", "엘리시움", "크로아"};
    static const char* jobs[] = {"비숍", "히어로", "제논", "아크메이지(불,독)", "나이트로드"};
    Json increases = Json::object();
    increases["str"] = std::to_string(i % 40);
    increases["attack_power"] = i % 7;
    Json row = Json::object();
    row["_ocid"] = "ocid" + std::to_string(i);
    row["닉네임"] = "캐릭터" + std::to_string(i);
    row["월드"] = worlds[i % 5];
    row["레벨"] = 260 + i % 40;
    row["직업"] = jobs[i % 5];
    row["길드"] = "길드" + std::to_string(i % 300);
    // The product is wrapped to spread the values from 50,000,000 to 139,999,999: i = 12,000 gives
    // 95,028,000, wrapped to 5,028,000, so 55,028,000. It is an int product, which fits up to i =
    // 271,181.
    row["전투력"] = 50'000'000 + (i * 7'919) % 90'000'000;
    row["API전투력"] = std::to_string(50'000'000 + (i * 7'919) % 90'000'000);
    row["전투력기준"] = "API 실제 전투력";
    row["데이터상태"] = "정상";
    row["스타포스"] = 300 + i % 100;
    row["아케인포스"] = 1320;
    row["어센틱포스"] = 500 + i % 200;
    row["유니온"] = 8000 + i % 1000;
    row["아티팩트"] = 40 + i % 20;
    row["HEXA"] = "HEXA 스킬 12개";
    row["HEXA기운"] = i * 13;
    row["HEXA조각"] = i * 7;
    row["장비출처"] = "현재 장비";
    row["장비명"] = "아케인셰이드 스태프";
    row["장비부위"] = "무기";
    row["장비스타포스"] = 22;
    row["주문서증가치"] = increases;
    row["소울"] = "위대한 카링의 소울";
    return row;
}

} // namespace kelvarn::bench
