// The same small programs in our script language and in Lua 5.4, run side by
// side: our time over Lua's for each. Lua runs as a process (lua5.4 on the
// path) and times itself with os.clock, so its start-up is not counted; ours
// is compiled once and then timed over the same number of runs.
//
// What the language's design costs here: every assignment and condition is
// computed in single-precision float (an int variable goes int -> float ->
// double -> int on each "+="), every statement is walked from its record, and
// return values, call-statement arguments, method calls and struct and text
// assignments are kept as encoded text, read again at each execution. The
// interpreter prepares each function once (plain operands resolved, plain
// return values read without the text), which takes most of the re-reading
// out of the loops measured here; call statements with many arguments and
// complex return values still go through the text.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "server/script/ScriptEngine.h"
#include "server/script/TextStream.h"

namespace {

struct Program {
    const char* name;
    int runs;
    const char* script; // the body of the section "programBench"
    const char* lua;    // a Lua chunk that returns the same value
};

const Program kPrograms[] = {
    {"counting loop", 20,
     "int LOOP()\n{\nint n=0;\nint i=0;\nfor (i=0;i<1000000;i++)\n{\nn+=1;\n}\nreturn n;\n}\n",
     "local n=0 for i=0,999999 do n=n+1 end return n"},
    {"iterative Fibonacci", 20,
     "int fib(int n)\n{\nint a=0;\nint b=1;\nint t=0;\nint k=0;\nfor "
     "(k=0;k<n;k++)\n{\nt=a+b;\na=b;\nb=t;\n}\n"
     "return a;\n}\n"
     "int LOOP()\n{\nint s=0;\nint r=0;\nfor (r=0;r<10000;r++)\n{\ns+=fib(30)%1000;\n}\nreturn s;\n}\n",
     "local function fib(n) local a,b=0,1 for k=0,n-1 do local t=a+b a=b b=t end return a end "
     "local s=0 for r=0,9999 do s=s+fib(30)%1000 end return s"},
    {"insertion sort of 1000 ints", 20,
     "int data[1000];\nint LOOP()\n{\nint i=0;\nint j=0;\nint key=0;\nint seed=1;\nint bad=0;\n"
     "for (i=0;i<1000;i++)\n{\nseed=(seed*75+74)%65537;\ndata[i]=seed;\n}\n"
     "for (i=1;i<1000;i++)\n{\nkey=data[i];\nj=i-1;\nwhile (j>=0 && "
     "data[j]>key)\n{\ndata[j+1]=data[j];\nj--;\n}\n"
     "data[j+1]=key;\n}\n"
     "for (i=1;i<1000;i++)\n{\nif (data[i-1]>data[i])\n{\nbad+=1;\n}\n}\nreturn "
     "bad*100000+data[0]+data[999];\n}\n",
     "local data={} local seed=1 for i=1,1000 do seed=(seed*75+74)%65537 data[i]=seed end "
     "for i=2,1000 do local key=data[i] local j=i-1 while j>=1 and data[j]>key do data[j+1]=data[j] j=j-1 "
     "end "
     "data[j+1]=key end local bad=0 for i=2,1000 do if data[i-1]>data[i] then bad=bad+1 end end "
     "return bad*100000+data[1]+data[1000]"},
    {"text-building loop", 20,
     "char* s;\nint LOOP()\n{\nint r=0;\nint i=0;\nint sum=0;\nfor (r=0;r<100;r++)\n{\ns=malloc(1000);\n"
     "for (i=0;i<1000;i++)\n{\ns[i]=65+i%26;\n}\nsum+=s[999]+s[500];\nfree(s);\n}\nreturn sum;\n}\n",
     "local sum=0 for r=0,99 do local t={} for i=0,999 do t[i+1]=string.char(65+i%26) end "
     "local s=table.concat(t) sum=sum+s:byte(1000)+s:byte(501) end return sum"},
    // Every call passes its arguments and reads its return value from the
    // encoded text, which is parsed again at each call.
    {"calls with a return value", 20,
     "int add(int a, int b)\n{\nreturn a+b;\n}\n"
     "int LOOP()\n{\nint s=0;\nint i=0;\nfor (i=0;i<100000;i++)\n{\ns=add(s,i)%1000;\n}\nreturn s;\n}\n",
     "local function add(a,b) return a+b end local s=0 for i=0,99999 do s=add(s,i)%1000 end return s"},
};

bool Compile(ScriptEngine& engine, const char* body) {
    static HostEntry hosts[2] = {{kHostRowEnd, nullptr, nullptr, nullptr, nullptr},
                                 {kHostRowEnd, nullptr, nullptr, nullptr, nullptr}};
    static RuleVariableEntry rules[1] = {{kRuleRowEnd, nullptr}};
    static const SectionTableRow table[] = {{kSectionProgram, "programBench", {0, 0, 0, 0}},
                                            {0, nullptr, {0, 0, 0, 0}}};
    std::string source = std::string("programBench\n{\n") + body + "}\n";
    TextStream stream;
    stream.OpenText(source.data(), source.size());
    currentEngine = &engine;
    ReadScriptSectionsFromStream(table, stream);
    currentEngine = nullptr;
    return engine.Compile(hosts, rules);
}

// Runs the chunk `runs` times under lua5.4; false when Lua is not there.
bool RunLua(const Program& p, double* seconds, long* result) {
    char path[] = "/tmp/melvorn_bench_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return false;
    FILE* f = fdopen(fd, "w");
    fprintf(f,
            "local function run() %s end\nlocal r=0\nlocal t0=os.clock()\nfor k=1,%d do r=run() end\n"
            "io.write(string.format('%%.6f %%d\\n', os.clock()-t0, r))\n",
            p.lua, p.runs);
    fclose(f);
    std::string command = std::string("lua5.4 ") + path;
    FILE* pipe = popen(command.c_str(), "r");
    bool ok = pipe && fscanf(pipe, "%lf %ld", seconds, result) == 2;
    if (pipe) pclose(pipe);
    remove(path);
    return ok;
}

} // namespace

int main() {
    printf("%-30s %12s %12s %8s  %s\n", "program", "ours (ms)", "lua (ms)", "ratio", "results");
    for (const Program& p : kPrograms) {
        ScriptEngine engine;
        if (!Compile(engine, p.script)) {
            printf("%-30s does not compile\n", p.name);
            continue;
        }
        // The best of a few rounds on each side, taken in turn, so that a busy
        // machine disturbs the ratio as little as it can.
        const int rounds = 3;
        long ours = 0, lua = 0;
        double oursSeconds = 1e30, luaSeconds = 1e30;
        bool luaThere = true;
        for (int round = 0; round < rounds && luaThere; round++) {
            auto t0 = std::chrono::steady_clock::now();
            for (int k = 0; k < p.runs; k++)
                ours = engine.RunLoop(nullptr);
            double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            if (t < oursSeconds) oursSeconds = t;
            double l = 0;
            luaThere = RunLua(p, &l, &lua);
            if (luaThere && l < luaSeconds) luaSeconds = l;
        }
        if (!luaThere) {
            printf("%-30s %12.1f %12s %8s  %ld (lua5.4 not found)\n", p.name, oursSeconds * 1000, "-", "-",
                   ours);
            continue;
        }
        printf("%-30s %12.1f %12.1f %8.2f  %ld %s %ld\n", p.name, oursSeconds * 1000, luaSeconds * 1000,
               luaSeconds > 0 ? oursSeconds / luaSeconds : 0.0, ours, ours == lua ? "==" : "!=", lua);
    }
    return 0;
}
