/*
 * Times the archive's query path on 100000 numbered cards and prints milliseconds. A run that
 * finds no archive only writes one and exits, so measuring takes a second run. With the argument
 * turn or num it repeats one operation 20000 times and prints nothing; otherwise the query object,
 * the kept archive, the decoder and the row builder are timed in turn.
 */
#include "archive_fixture.h"
#include "bench_support.h"
#include "fake_query_view.h"
#include "record_query.h"
#include "detail_record.h"
#include "files.h"
#include "settings.h"
#include <cstdio>
#include <chrono>
// Returns the median of 31 runs: after sorting, index 15 has 15 values on either side, so a slow
// first run hardly moves it.
static double T(const std::function<void()>& f){ std::vector<double> v; for(int i=0;i<31;i++){auto s=std::chrono::steady_clock::now(); f(); v.push_back(std::chrono::duration<double,std::milli>(std::chrono::steady_clock::now()-s).count());} std::sort(v.begin(),v.end()); return v[15];}
int main(int argc, char** argv){
  const int count=100000; SetMaxCount(count); SetSavePath("/tmp/exp/");
  const std::string path = "/tmp/exp/persons.txt";
  if (!FileExists(path)) { ArchiveText text(count); for (int n=1;n<=count;++n) text.Card(n, NumberedCard(n)); text.WriteTo(path); return 0;}
  std::string what = argc > 1 ? argv[1] : "";
  FakeQueryView view; QueryCriteria all; all.start = SystemTime{2000, 1, 0, 1, 0, 0, 0, 0}; all.end = SystemTime{2030, 12, 0, 31, 23, 59, 59, 0};
  QueryCriteria num = all; num.idNumber = NumberedCard(count-7).idNumber;
  RecordQuery q(view); q.RunQuery(all);
  if (what=="turn") { for(int i=0;i<20000;i++){ q.ShowNextPage(); q.ShowPreviousPage();} return 0;}
  if (what=="num") { for(int i=0;i<20000;i++){ q.RunQuery(num);} return 0;}
  // Each pair ends on page 1 again, so the samples do equal work. This must precede the number
  // query, which replaces the one being paged.
  printf("turn pair %.3f\n", T([&]{ q.ShowNextPage(); q.ShowPreviousPage();}));
  printf("num query %.3f\n", T([&]{ q.RunQuery(num);}));
  printf("locate %.3f\n", T([&]{ for(int i=0;i<100;i++) LocateArchive(GetSavePath());})/100);
  KeptArchive k(ArchiveColumnSet::Query); k.Refresh(path);
  printf("refresh %.3f\n", T([&]{ for(int i=0;i<100;i++) k.Refresh(path);})/100);
  std::vector<uint32_t> rows; for(uint32_t r=100;r<140;r++) rows.push_back(r);
  printf("readrows40 %.3f\n", T([&]{ k.ReadRows(rows, [](size_t, const ArchiveSection&){});}));
  printf("rowsnumbered %.3f\n", T([&]{ k.Columns().RowsNumbered("110101199000001234");}));
  IdentityRecord rec; std::string block = CardBlock(NumberedCard(5));
  printf("40 decodes %.3f\n", T([&]{ for(int i=0;i<40;i++) DecodeBaseMessage(rec, (const uint8_t*)block.data());}));
  printf("40 rows %.3f\n", T([&]{ for(int i=0;i<40;i++) { auto r = ResultRowOf("2009-01-01 00:00:00", rec, "00001"); view.AppendRow(r);} view.rows.clear(); }));
}
