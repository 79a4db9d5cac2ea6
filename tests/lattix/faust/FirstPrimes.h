#pragma once

#include <vector>

namespace orvo::testing
{

/** The first count primes, in order: the delay lengths the generated reverbs take their
    times from.
*/
inline std::vector<int> firstPrimes (int count)
{
    std::vector<int> p;

    for (int n = 2; (int) p.size() < count; ++n)
    {
        bool prime = true;

        for (auto q : p)
        {
            if (q * q > n)
                break;

            if (n % q == 0)
            {
                prime = false;
                break;
            }
        }

        if (prime)
            p.push_back (n);
    }

    return p;
}

} // namespace orvo::testing
