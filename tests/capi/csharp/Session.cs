// The C interface from .NET: P/Invoke with explicit record layouts. Loads
// the example tracker, runs the first samples of the C session program's
// results file through the batch ADM path and the landform, and checks the
// results bit for bit against what the C program wrote.
//
//   mono session.exe EXAMPLES_DIR RESULTS_FILE
using System;
using System.Globalization;
using System.IO;
using System.Runtime.InteropServices;

static class Native {
  const string Lib = "trackercomp";

  [StructLayout(LayoutKind.Explicit, Size = 36)]
  public struct AdmRaw {
    [FieldOffset(0)] public uint Word0;
    [FieldOffset(4)] public float IntensityCounts;
    [FieldOffset(8)] public float TemperatureV;
    [FieldOffset(12)] public float Aux3;
    [FieldOffset(16)] public float Aux4Counts;
    [FieldOffset(20)] public float Aux5Counts;
    [FieldOffset(24)] public float DistanceMm;
    [FieldOffset(28)] public uint TimeMs;
    [FieldOffset(32)] public float ThermalRateCounts;
  }

  [StructLayout(LayoutKind.Explicit, Size = 44)]
  public struct AdmSample {
    [FieldOffset(0)] public AdmRaw Raw;
    [FieldOffset(36)] public int UseAcc;
    [FieldOffset(40)] public byte Ref;
    [FieldOffset(41)] public byte Source;
  }

  [StructLayout(LayoutKind.Explicit, Size = 64)]
  public struct AdmResult {
    [FieldOffset(0)] public uint TimeMs;
    [FieldOffset(4)] public int Ref;
    [FieldOffset(8)] public int Stage;
    [FieldOffset(12)] public float IntensityV;
    [FieldOffset(16)] public float TemperatureV;
    [FieldOffset(20)] public float RawMm;
    [FieldOffset(24)] public float AfterThermalMm;
    [FieldOffset(28)] public float After2dMm;
    [FieldOffset(32)] public float AfterOffsetMm;
    [FieldOffset(36)] public float AfterTrendMm;
    [FieldOffset(40)] public float AfterLinearMm;
    [FieldOffset(44)] public float CompensatedMm;
    [FieldOffset(48)] public float RtOffsetMm;
    [FieldOffset(52)] public float OrCoef0;
    [FieldOffset(56)] public float OrCoef1;
    [FieldOffset(60)] public uint Flags;
  }

  [StructLayout(LayoutKind.Explicit, Size = 48)]
  public struct AdmInfo {
    [FieldOffset(0)] public uint Word0;
    [FieldOffset(4)] public uint Word1;
    [FieldOffset(8)] public float IntensityV;
    [FieldOffset(12)] public float TemperatureV;
    [FieldOffset(16)] public float Aux3;
    [FieldOffset(20)] public float Aux4V;
    [FieldOffset(24)] public float Aux5;
    [FieldOffset(28)] public float DistanceMm;
    [FieldOffset(32)] public ulong Word8;
    [FieldOffset(40)] public byte BelowWarning;
    [FieldOffset(41)] public byte NoReading;
    [FieldOffset(42)] public byte HwFail;
  }

  [DllImport(Lib)] public static extern int tc_version();
  [DllImport(Lib)] public static extern IntPtr tc_status_string(int status);
  [DllImport(Lib)] public static extern int tc_tracker_create(IntPtr hooks, out IntPtr tracker, out int error);
  [DllImport(Lib)] public static extern void tc_tracker_free(IntPtr tracker);
  [DllImport(Lib)] public static extern int tc_tracker_load(IntPtr tracker, byte[] prm, byte[] bspline,
      byte[] landform, byte[] xml, int levelParams, IntPtr steps, UIntPtr capacity, IntPtr count);
  [DllImport(Lib)] public static extern int tc_tracker_process_adm(IntPtr tracker,
      [In] AdmSample[] samples, [Out] AdmResult[] results, UIntPtr n, uint flags);
  [DllImport(Lib)] public static extern int tc_tracker_get_adm_info(IntPtr tracker, ref AdmInfo info);
  [DllImport(Lib)] public static extern int tc_landform_load(byte[] path, out IntPtr landform);
  [DllImport(Lib)] public static extern void tc_landform_free(IntPtr landform);
  [DllImport(Lib)] public static extern int tc_landform_eval(IntPtr landform, double[] x, double[] y,
      [Out] double[] z, UIntPtr n, out UIntPtr evaluated);
  [DllImport(Lib)] public static extern int tc_air_factor_n(float[] p, float[] t, float[] h,
      [Out] double[] factor, UIntPtr n);

  // Paths cross as UTF-8 with a terminator on every platform.
  public static byte[] Utf8(string text) {
    return text == null ? null : System.Text.Encoding.UTF8.GetBytes(text + "\0");
  }

  public static void Check(int status, string what) {
    if (status != 0) {
      throw new Exception(what + ": " + Marshal.PtrToStringAnsi(tc_status_string(status)));
    }
  }
}

static class Program {
  static uint Hex32(string s) { return uint.Parse(s, NumberStyles.HexNumber); }
  static ulong Hex64(string s) { return ulong.Parse(s, NumberStyles.HexNumber); }
  static float F(string s) { return BitConverter.ToSingle(BitConverter.GetBytes(Hex32(s)), 0); }
  static double D(string s) { return BitConverter.Int64BitsToDouble((long)Hex64(s)); }
  static uint Bits(float v) { return BitConverter.ToUInt32(BitConverter.GetBytes(v), 0); }
  static ulong Bits(double v) { return (ulong)BitConverter.DoubleToInt64Bits(v); }

  static int Main(string[] args) {
    if (args.Length != 2) {
      Console.Error.WriteLine("usage: session.exe EXAMPLES_DIR RESULTS_FILE");
      return 2;
    }
    int failures = 0;
    Action<bool, string> expect = (ok, what) => {
      if (!ok) { Console.Error.WriteLine("csharp: " + what); ++failures; }
    };
    expect(Marshal.SizeOf(typeof(Native.AdmSample)) == 44, "tc_adm_sample is not 44 bytes");
    expect(Marshal.SizeOf(typeof(Native.AdmResult)) == 64, "tc_adm_result is not 64 bytes");
    expect(Marshal.SizeOf(typeof(Native.AdmInfo)) == 48, "tc_adm_info is not 48 bytes");

    string dir = args[0];
    string[] lines = File.ReadAllLines(args[1]);
    IntPtr tracker;
    int error;
    Native.Check(Native.tc_tracker_create(IntPtr.Zero, out tracker, out error), "create");
    Native.Check(Native.tc_tracker_load(tracker, Native.Utf8(dir + "/example.prm"),
        Native.Utf8(dir + "/example_bspline.dat"), Native.Utf8(dir + "/landform.dat"), null, -1,
        IntPtr.Zero, UIntPtr.Zero, IntPtr.Zero), "load");

    // The session's first samples, as the C program fed them.
    const int Count = 400;
    var samples = new Native.AdmSample[Count];
    var expected = new string[Count][];
    int n = 0;
    foreach (string line in lines) {
      if (n == Count) break;
      string[] f = line.Split(' ');
      if (f[0] != "adm") continue;
      samples[n].Raw.TimeMs = uint.Parse(f[1]);
      samples[n].Ref = byte.Parse(f[2]);
      samples[n].Source = byte.Parse(f[3]);
      samples[n].UseAcc = int.Parse(f[4]);
      samples[n].Raw.IntensityCounts = F(f[5]);
      samples[n].Raw.TemperatureV = F(f[6]);
      samples[n].Raw.ThermalRateCounts = F(f[7]);
      samples[n].Raw.Aux3 = F(f[8]);
      samples[n].Raw.Aux4Counts = F(f[9]);
      samples[n].Raw.Aux5Counts = F(f[10]);
      samples[n].Raw.DistanceMm = F(f[11]);
      expected[n] = f;
      ++n;
    }
    expect(n == Count, "the results file has fewer samples than " + Count);
    var results = new Native.AdmResult[Count];
    Native.Check(Native.tc_tracker_process_adm(tracker, samples, results, (UIntPtr)n, 0), "process");
    for (int i = 0; i < n; ++i) {
      string[] f = expected[i];
      bool same = results[i].TimeMs == samples[i].Raw.TimeMs && results[i].Stage == int.Parse(f[13]) &&
          Bits(results[i].IntensityV) == Hex32(f[14]) && Bits(results[i].AfterThermalMm) == Hex32(f[15]) &&
          Bits(results[i].After2dMm) == Hex32(f[16]) && Bits(results[i].CompensatedMm) == Hex32(f[17]);
      expect(same, "sample " + i + " differs from the C program's");
    }
    var info = new Native.AdmInfo();
    info.Word8 = 0x0123456789abcdefUL;
    Native.Check(Native.tc_tracker_get_adm_info(tracker, ref info), "info");
    expect(Bits(info.DistanceMm) == Bits(results[n - 1].CompensatedMm), "ADM info distance");
    expect(info.Word8 == 0x0123456789abcdefUL, "ADM info wrote a word it does not own");

    IntPtr landform;
    Native.Check(Native.tc_landform_load(Native.Utf8(dir + "/landform.dat"), out landform), "landform");
    int points = 0;
    foreach (string line in lines) {
      string[] f = line.Split(' ');
      if (f[0] != "landform") continue;
      double[] z = new double[1];
      UIntPtr evaluated;
      Native.Check(Native.tc_landform_eval(landform, new[] { D(f[1]) }, new[] { D(f[2]) }, z,
          (UIntPtr)1, out evaluated), "eval");
      bool same = double.IsNaN(D(f[4])) ? double.IsNaN(z[0]) : Bits(z[0]) == Hex64(f[4]);
      expect(same, "landform point " + points + " differs");
      ++points;
    }
    Native.tc_landform_free(landform);

    double[] factor = new double[1];
    Native.Check(Native.tc_air_factor_n(new[] { 760.0f }, new[] { 20.0f }, new[] { 50.0f }, factor,
        (UIntPtr)1), "air");
    expect(factor[0] > 0.9996 && factor[0] < 0.9998, "air factor at 760 mmHg, 20 C, 50 %: " + factor[0]);
    Native.tc_tracker_free(tracker);

    if (failures > 0) return 1;
    Console.WriteLine("csharp: library " + Native.tc_version() + ", " + n + " samples and " + points +
                      " landform points equal the C program's to the bit");
    return 0;
  }
}
