// An 80-line function, a long table and a long class in a namespace: none reported.
int Short(int x) {
  // Each line of the body adds its own index, from 0 to 76, so the additions total 76 × 77 / 2 =
  // 2926. x += 0 leaves x as it was.
  x += 0;
  x += 1;
  x += 2;
  x += 3;
  x += 4;
  x += 5;
  x += 6;
  x += 7;
  x += 8;
  x += 9;
  x += 10;
  x += 11;
  x += 12;
  x += 13;
  x += 14;
  x += 15;
  x += 16;
  x += 17;
  x += 18;
  x += 19;
  x += 20;
  x += 21;
  x += 22;
  x += 23;
  x += 24;
  x += 25;
  x += 26;
  x += 27;
  x += 28;
  x += 29;
  x += 30;
  x += 31;
  x += 32;
  x += 33;
  x += 34;
  x += 35;
  x += 36;
  x += 37;
  x += 38;
  // Before this line, x has grown by 0 + 1 + … + 38 = 38 × 39 / 2 = 741.
  x += 39;
  x += 40;
  x += 41;
  x += 42;
  x += 43;
  x += 44;
  x += 45;
  x += 46;
  x += 47;
  x += 48;
  x += 49;
  x += 50;
  x += 51;
  x += 52;
  x += 53;
  x += 54;
  x += 55;
  x += 56;
  x += 57;
  // Before this line, the additions from 0 to 57 total 57 × 58 / 2 = 1653.
  x += 58;
  x += 59;
  x += 60;
  x += 61;
  x += 62;
  x += 63;
  x += 64;
  x += 65;
  x += 66;
  x += 67;
  x += 68;
  x += 69;
  x += 70;
  x += 71;
  x += 72;
  x += 73;
  x += 74;
  x += 75;
  x += 76;
  // The result is the argument plus 2926: Short(0) gives 2926 and Short(10) gives 2936.
  return x;
}
// Five rows of twenty values from 0 to 99, so the array has 100 elements and kTable[i] equals i.
// For example kTable[42] is 42.
const int kTable[] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
    20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39,
    40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59,
    60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79,
    80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99,
};
namespace n {
// Holds no data. Its 100 public const members f0 to f99 each return their own index, so
// n::Big{}.f57() is 57.
class Big {
 public:
  // The first member returns 0, matching kTable[0].
  int f0() const { return 0; }
  int f1() const { return 1; }
  int f2() const { return 2; }
  int f3() const { return 3; }
  int f4() const { return 4; }
  int f5() const { return 5; }
  int f6() const { return 6; }
  int f7() const { return 7; }
  int f8() const { return 8; }
  int f9() const { return 9; }
  int f10() const { return 10; }
  int f11() const { return 11; }
  int f12() const { return 12; }
  int f13() const { return 13; }
  int f14() const { return 14; }
  int f15() const { return 15; }
  int f16() const { return 16; }
  int f17() const { return 17; }
  int f18() const { return 18; }
  int f19() const { return 19; }
  int f20() const { return 20; }
  int f21() const { return 21; }
  int f22() const { return 22; }
  int f23() const { return 23; }
  int f24() const { return 24; }
  int f25() const { return 25; }
  int f26() const { return 26; }
  int f27() const { return 27; }
  int f28() const { return 28; }
  int f29() const { return 29; }
  int f30() const { return 30; }
  int f31() const { return 31; }
  int f32() const { return 32; }
  int f33() const { return 33; }
  int f34() const { return 34; }
  int f35() const { return 35; }
  int f36() const { return 36; }
  int f37() const { return 37; }
  int f38() const { return 38; }
  int f39() const { return 39; }
  int f40() const { return 40; }
  int f41() const { return 41; }
  int f42() const { return 42; }
  int f43() const { return 43; }
  int f44() const { return 44; }
  int f45() const { return 45; }
  int f46() const { return 46; }
  int f47() const { return 47; }
  int f48() const { return 48; }
  // f49 returns 49 and ends the first fifty members.
  int f49() const { return 49; }
  int f50() const { return 50; }
  int f51() const { return 51; }
  int f52() const { return 52; }
  int f53() const { return 53; }
  int f54() const { return 54; }
  int f55() const { return 55; }
  int f56() const { return 56; }
  int f57() const { return 57; }
  int f58() const { return 58; }
  int f59() const { return 59; }
  int f60() const { return 60; }
  int f61() const { return 61; }
  int f62() const { return 62; }
  int f63() const { return 63; }
  int f64() const { return 64; }
  int f65() const { return 65; }
  int f66() const { return 66; }
  int f67() const { return 67; }
  int f68() const { return 68; }
  int f69() const { return 69; }
  int f70() const { return 70; }
  int f71() const { return 71; }
  int f72() const { return 72; }
  int f73() const { return 73; }
  int f74() const { return 74; }
  int f75() const { return 75; }
  int f76() const { return 76; }
  int f77() const { return 77; }
  int f78() const { return 78; }
  int f79() const { return 79; }
  int f80() const { return 80; }
  int f81() const { return 81; }
  int f82() const { return 82; }
  int f83() const { return 83; }
  int f84() const { return 84; }
  int f85() const { return 85; }
  int f86() const { return 86; }
  int f87() const { return 87; }
  int f88() const { return 88; }
  int f89() const { return 89; }
  int f90() const { return 90; }
  int f91() const { return 91; }
  int f92() const { return 92; }
  int f93() const { return 93; }
  int f94() const { return 94; }
  int f95() const { return 95; }
  int f96() const { return 96; }
  int f97() const { return 97; }
  int f98() const { return 98; }
  // The last member returns 99, the same value as the last element of kTable.
  int f99() const { return 99; }
};
}  // namespace n
