// The survey drawn by Map.html. The toolkit writes js/live.js from this file: the centre line
// becomes the survey's last position, the points line its positions in file order.
var survey = {
//--center--
points: [
//--points--
]
};
